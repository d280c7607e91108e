#pragma once

// The names of the files the program writes, all made from the path of the capture last
// decoded. Paths are separated by "/" (on Windows by "\" too: platform::kPathSeparators); only
// the file-name part (after the last separator) is ever changed, so an export never leaves the
// directory it was meant for.
//
//   capture                      CSV / report                   picture (prefix /shots/)
//   /logs/pass0812.kss           /logs/pass0812.csv             /shots/pass0812.bmp
//   /logs/pass.0812.kss          /logs/pass.csv                 /shots/pass.0812.bmp
//   /home/u/ham.radio/pass1.kss  /home/u/ham.radio/pass1.csv    /shots/pass1.bmp
//   /logs/PASS1                  /logs/PASS1.csv                /shots/PASS1.bmp
//   /logs/kss_pass.kss           /logs/kss_pass.csv             /shots/bmp_pass.bmp
//   /logs/pass.txt               /logs/pass.csv                 /shots/pass.txt.bmp
//   /logs/.pass.kss              /logs/.pass.csv                /shots/.pass.bmp
//   /logs/frames.csv             /logs/frames-tlm.csv           /shots/frames.csv.bmp
//
// An export never takes the name of a capture it is made from: a frame list called frames.csv
// would otherwise be replaced by its own CSV export.

#include <span>
#include <string>
#include <string_view>

namespace tarn {

// The text of `path` up to and including its last separator (empty when it holds none).
std::string_view directoryPart(std::string_view path);

// The text of `path` after its last separator (all of it when it holds none).
std::string_view fileNamePart(std::string_view path);

// What goes between the cut name and the extension of an export that would otherwise be named
// like its capture.
inline constexpr std::string_view kOwnNameMark = "-tlm";

// The export file of `currentFile`: the file name cut at its first "." and `extension`
// (".csv", ".tlm") put in its place; a file name without "." gets `extension` appended. The "."
// that begins a hidden file's name is no cut: .pass.kss gives .pass.csv, .kss gives .kss.csv.
// When that is `currentFile` itself, kOwnNameMark goes before the extension: frames.csv gives
// frames-tlm.csv.
std::string exportName(std::string_view currentFile, std::string_view extension);

// exportName's name, held against every capture of the batch: when it names one of `inputs`
// (by the same text, or the same file by another name), the name with kOwnNameMark before the
// extension. So a.csv and a.kss decoded together give a-tlm.csv, not a.csv. Looks at the file
// system; never fails.
std::string exportNameAmong(const std::string& currentFile, std::string_view extension,
                            std::span<const std::string> inputs);

// The bitmap of a window picture: `imagePath` (used as it is, no "/" added) followed by the
// file name of `currentFile` in which every "kss" (case-sensitive, left to right, not
// overlapping) has become "bmp"; a name that then does not end in ".bmp" gets ".bmp"
// appended. So the bitmap never keeps the name of a capture or of any other non-picture.
std::string pictureName(std::string_view imagePath, std::string_view currentFile);

// The PNG file the converter writes for `bitmapPath`: the extension of the file name (from its
// last ".") replaced by ".png", or ".png" appended to a file name without ".".
std::string convertedPictureName(std::string_view bitmapPath);

}  // namespace tarn
