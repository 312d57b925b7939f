#pragma once

#include <string>
#include <vector>

#include "gps/NmeaFraming.h"

namespace talvik::bench {

// One line of a receiver capture that the reader hands over: a right
// checksum and a GGA, GSA, GSV or RMC tag of a satellite system's talker.
struct TCaptureSentence {
  std::string Line;    // as received, without CR LF
  std::string Data;    // cut before the "*", as the decoders get it
  TNmeaSentence Kind;  // never None
};

// The folder of the receiver captures: TALVIK_NMEA_DIR from the environment,
// else the one next to the project.
std::string CapturesDir();

// Every such line of every capture (*.log, *.txt) of `dir`, in file name
// order, then line order. Empty when the folder is missing.
std::vector<TCaptureSentence> LoadCaptureSentences(const std::string& dir);

// The raw bytes of every capture of `dir`, concatenated in the same order:
// comments, binary frames and bad lines included, as a port would bring them.
std::string LoadCaptureBytes(const std::string& dir);

}  // namespace talvik::bench
