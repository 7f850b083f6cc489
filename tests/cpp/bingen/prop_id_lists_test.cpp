// The generator's prop ID list reader over the cases shared with the page's
// reader (tests/fixtures/prop-id-lists.json): each case's "generator"
// selection, in the order met with repeats, and the mask built from the same
// reading. The page's side is tests/js/core/prop-id-lists.test.js.
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bingen_detail.h"

using namespace bingen;
using namespace bingen::detail;

namespace {

// A fixture selection with its [a, b] runs written out.
std::vector<int> expand(const rapidjson::Value& selection) {
  std::vector<int> ids;
  for (const auto& item : selection.GetArray()) {
    if (item.IsArray()) {
      for (int id = item[0].GetInt(); id <= item[1].GetInt(); ++id) ids.push_back(id);
    } else {
      ids.push_back(item.GetInt());
    }
  }
  return ids;
}

rapidjson::Document loadFixture() {
  std::ifstream in(GLOWBARD_FIXTURES_DIR "/prop-id-lists.json", std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  rapidjson::Document doc;
  doc.Parse(text.str().c_str());
  return doc;
}

}  // namespace

TEST(PropIdLists, GeneratorReadsTheSharedCases) {
  rapidjson::Document doc = loadFixture();
  ASSERT_TRUE(doc.IsObject() && doc.HasMember("cases")) << "fixture missing or not JSON";
  const auto& cases = doc["cases"].GetArray();
  ASSERT_GT(cases.Size(), 20u);
  for (const auto& c : cases) {
    const std::string text(c["text"].GetString(), c["text"].GetStringLength());
    const std::vector<int> want = expand(c["generator"]);
    EXPECT_EQ(parseIDRange(text), want) << '"' << text << '"';

    Mask mask{};
    for (int id : want) mask[(id - 1) / 32] |= 1u << ((id - 1) % 32);
    EXPECT_EQ(calculateMask(text), mask) << '"' << text << '"';
  }
}
