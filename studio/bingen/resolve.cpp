// Records for shows in which tracks share props: each prop gets what the
// preview shows on it, one record at a time (see resolveSharedProps).
#include <algorithm>
#include <map>
#include <set>
#include <tuple>
#include <vector>

#include "bingen_detail.h"
#include "records.h"

namespace bingen::detail {
namespace {

// A stretch [from, to) of document time and the clip played in it (null: none).
struct Piece {
  double from, to;
  const Clip* clip;
};

// Appends a piece, joining it to the last one when they play the same clip.
void appendPiece(std::vector<Piece>& out, double from, double to, const Clip* clip) {
  if (!out.empty() && out.back().clip == clip && out.back().to == from) {
    out.back().to = to;
  } else {
    out.push_back({from, to, clip});
  }
}

// What a track plays from 0 on, by the preview's rule for a track: of the clips
// running at t (start <= t < start + duration), the one that started last; among
// equal starts, the later in the track's list. Stretches where nothing runs are
// left out.
std::vector<Piece> trackTimeline(const Track& track) {
  struct Edge {
    double at;
    bool starts;
    size_t index;
  };
  std::vector<Edge> edges;
  for (size_t i = 0; i < track.clips.size(); ++i) {
    const Clip& c = track.clips[i];
    const double end = c.startTime + c.duration;
    if (!(c.startTime < end) || end <= 0) continue;  // runs at no moment from 0 on
    edges.push_back({c.startTime, true, i});
    edges.push_back({end, false, i});
  }
  std::sort(edges.begin(), edges.end(), [](const Edge& a, const Edge& b) { return a.at < b.at; });

  std::set<std::pair<double, size_t>> running;  // (start, list position): the last one plays
  std::vector<Piece> out;
  for (size_t k = 0; k < edges.size();) {
    const double at = edges[k].at;
    for (; k < edges.size() && edges[k].at == at; ++k) {
      const std::pair<double, size_t> key{track.clips[edges[k].index].startTime, edges[k].index};
      if (edges[k].starts) {
        running.insert(key);
      } else {
        running.erase(key);
      }
    }
    if (running.empty()) continue;  // every clip that started has ended: k < size here
    const double from = std::max(at, 0.0), to = edges[k].at;
    if (to <= from) continue;  // before 0
    appendPiece(out, from, to, &track.clips[running.rbegin()->second]);
  }
  return out;
}

// What a prop listed by the tracks `listing` (positions in document order) plays
// over [0, end): at each moment the first of those tracks that plays something,
// as the preview's field view lights the prop; nothing where none does.
std::vector<Piece> propTimeline(const std::vector<std::vector<Piece>>& timelines,
                                const std::vector<size_t>& listing, double end) {
  std::vector<double> cuts{0, end};
  for (size_t t : listing) {
    for (const Piece& p : timelines[t]) {
      cuts.push_back(p.from);
      cuts.push_back(p.to);
    }
  }
  std::sort(cuts.begin(), cuts.end());
  cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());

  std::vector<size_t> cursor(listing.size(), 0);
  std::vector<Piece> out;
  for (size_t k = 0; k + 1 < cuts.size() && cuts[k] < end; ++k) {
    const double from = cuts[k];
    const Clip* playing = nullptr;
    for (size_t j = 0; j < listing.size() && !playing; ++j) {
      const std::vector<Piece>& line = timelines[listing[j]];
      size_t& i = cursor[j];
      while (i < line.size() && line[i].to <= from) ++i;
      if (i < line.size() && line[i].from <= from) playing = line[i].clip;
    }
    appendPiece(out, from, cuts[k + 1], playing);
  }
  return out;
}

// The pieces as records. Boundaries are truncated to whole milliseconds once, so
// consecutive records meet exactly and never overlap; a piece that truncates to
// nothing is dropped and the neighbours it separated join when they play the same
// clip.
std::vector<Span> spansOf(const std::vector<Piece>& pieces) {
  std::vector<Span> out;
  const Clip* last = nullptr;
  for (const Piece& p : pieces) {
    const uint32_t from = timeToU32(p.from), to = timeToU32(p.to);
    if (to <= from) continue;
    if (!out.empty() && p.clip == last) {
      out.back().duration = to - out.back().start;
      continue;
    }
    out.push_back({from, to - from, p.clip ? clipLook(*p.clip) : Look{}});
    last = p.clip;
  }
  return out;
}

}  // namespace

// Whether two records would cover one prop at one moment, judged on what is
// written: [start, start + duration) in whole milliseconds; a record of length 0
// covers nothing. Props listed by the same runs share the answer, so each distinct
// set of runs is checked once.
bool anyPropCoveredTwice(const std::vector<RecordRun>& runs) {
  std::set<std::vector<size_t>> checked;
  std::vector<std::pair<uint64_t, uint64_t>> spans;
  for (size_t id = 1; id <= kPropCount; ++id) {
    std::vector<size_t> listing;
    for (size_t r = 0; r < runs.size(); ++r) {
      if (hasProp(runs[r].mask, id)) listing.push_back(r);
    }
    if (listing.empty() || !checked.insert(listing).second) continue;
    spans.clear();
    for (size_t r : listing) {
      for (const Span& s : runs[r].spans) {
        if (s.duration > 0) spans.emplace_back(s.start, uint64_t{s.start} + s.duration);
      }
    }
    std::sort(spans.begin(), spans.end());
    uint64_t end = 0;
    for (const auto& [from, to] : spans) {
      if (from < end) return true;
      end = std::max(end, to);
    }
  }
  return false;
}

// The records for a show in which tracks share props or clips of one track
// overlap. Each prop gets exactly what the preview shows: the first LED track in
// document order that lists it and plays a clip at that moment, OFF where none
// does, up to the show length or the end of the last clip it plays. Props with the
// same records share one mask. Runs come ordered by the first track that lists
// their props, then by their lowest prop; each run's records are in time order.
// Stops early once the records pass kMaxEvents (the caller refuses such a show).
std::vector<RecordRun> resolveSharedProps(const std::vector<LedTrack>& tracks, double showLength) {
  std::vector<std::vector<Piece>> timelines;
  timelines.reserve(tracks.size());
  for (const LedTrack& t : tracks) timelines.push_back(trackTimeline(*t.track));

  // Props listed by the same tracks play the same: work per distinct listing.
  std::map<std::vector<size_t>, Mask> byListing;
  for (size_t id = 1; id <= kPropCount; ++id) {
    std::vector<size_t> listing;
    for (size_t t = 0; t < tracks.size(); ++t) {
      if (hasProp(tracks[t].mask, id)) listing.push_back(t);
    }
    if (listing.empty()) continue;
    byListing[listing][(id - 1) / 32] |= 1u << ((id - 1) % 32);
  }

  struct Group {
    size_t firstTrack, firstProp;
    RecordRun run;
  };
  std::vector<Group> groups;
  groups.reserve(byListing.size());  // the map below points into the groups
  std::map<const std::vector<Span>*, size_t, SpansLess> groupOf;
  uint64_t total = 0;
  for (const auto& [listing, mask] : byListing) {
    double end = showLength;
    for (size_t t : listing) {
      if (!timelines[t].empty()) end = std::max(end, timelines[t].back().to);
    }
    std::vector<Span> spans = spansOf(propTimeline(timelines, listing, end));
    if (spans.empty()) continue;
    size_t firstProp = 1;
    while (!hasProp(mask, firstProp)) ++firstProp;
    auto found = groupOf.find(&spans);
    if (found != groupOf.end()) {
      Group& g = groups[found->second];
      for (size_t w = 0; w < mask.size(); ++w) g.run.mask[w] |= mask[w];
      g.firstTrack = std::min(g.firstTrack, listing.front());
      g.firstProp = std::min(g.firstProp, firstProp);
      continue;
    }
    total += spans.size();
    groups.push_back({listing.front(), firstProp, RecordRun{mask, std::move(spans)}});
    groupOf.emplace(&groups.back().run.spans, groups.size() - 1);
    if (total > kMaxEvents) break;
  }

  std::stable_sort(groups.begin(), groups.end(), [](const Group& a, const Group& b) {
    return std::tie(a.firstTrack, a.firstProp) < std::tie(b.firstTrack, b.firstProp);
  });
  std::vector<RecordRun> runs;
  runs.reserve(groups.size());
  for (Group& g : groups) runs.push_back(std::move(g.run));
  return runs;
}

}  // namespace bingen::detail
