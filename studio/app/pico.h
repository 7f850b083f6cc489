// Recognising a Pico master controller: the tests shared by the status scan
// and the upload (pico.cpp), and the summary of a compiled show that the
// upload dialog shows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "devices.h"

namespace glowbard {

// Marker files at the root of a Pico's drive.
inline constexpr const char* kBootloaderMarker = "INFO_UF2.TXT";
inline constexpr const char* kUploadDriveMarker = "INDEX.HTM";
inline constexpr const char* kShowFile = "show.bin";

inline constexpr int kPicoBaud = 115200;

// Vendor id text (any case, blanks around it) of a USB vendor known for RP2040
// boards. "Contains", not "equals".
bool isKnownRP2040VID(const std::string& vid);

// A USB port with a known vendor id, or whose product text names a Pico or a
// Glowbard (any case). Null is not.
bool isPicoLikeUSBSerialPort(const platform::SerialPortInfo* port);

// Whether the failure of opening a port means another program holds it
// ("" is no failure).
bool isPortLockedError(const std::string& failure);

// What an upload sends: event records of the most that show.bin can count,
// props that any event addresses, and the end of the last event.
struct ShowSummary {
  uint32_t events = 0;
  uint32_t maxEvents = 0;
  uint32_t props = 0;
  uint32_t lengthMs = 0;
};
ShowSummary SummariseShow(const std::vector<uint8_t>& showBytes);
std::string ToJSON(const ShowSummary& value);

// The path of `name` inside the folder `dir` ("/media/u/G/" or "/home/u/shows").
std::string JoinPath(const std::string& dir, const std::string& name);

}  // namespace glowbard
