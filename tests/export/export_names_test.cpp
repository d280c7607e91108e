/*
 * Checks the names given to the files made from a capture: the CSV and report beside it, and the
 * pictures in a folder of their own. The two kinds follow different rules. An export name is cut
 * at the first dot of the file name, a leading one aside, and gets "-tlm" if it would be the
 * capture's own name. A picture name keeps its dots and has "kss" replaced, and the converted
 * picture is then named after the bitmap.
 */
#include "export/export_names.h"

#include <gtest/gtest.h>

namespace tarn {
namespace {

// One capture path with the names expected for both extensions. Only the extension that would hit
// the capture itself gets "-tlm", so the two names can have different stems.
struct ExportNameCase {
    const char* currentFile;
    const char* csv;
    const char* tlm;
};

// Dots in folder names never count. In "..kss" the first dot leads and the second is the cut,
// which leaves "." and gives "..csv"; in ".kss" there is no second dot, so the extension is added
// to the whole name. The comparison with the capture is case-sensitive: "frames.CSV" gives
// "frames.csv" without "-tlm".
TEST(ExportNames, CutAtTheFirstDotOfTheFileNameNotALeadingOne) {
    const ExportNameCase cases[] = {
        {"/home/u/tlm/pass0812.kss", "/home/u/tlm/pass0812.csv", "/home/u/tlm/pass0812.tlm"},
        {"/home/u/tlm/pass.0812.kss", "/home/u/tlm/pass.csv", "/home/u/tlm/pass.tlm"},
        {"/home/u/ham.radio/pass1.kss", "/home/u/ham.radio/pass1.csv",
         "/home/u/ham.radio/pass1.tlm"},
        {"/home/u/.captures/pass1.kss", "/home/u/.captures/pass1.csv",
         "/home/u/.captures/pass1.tlm"},
        {"./captures/x.kss", "./captures/x.csv", "./captures/x.tlm"},
        {"../x.kss", "../x.csv", "../x.tlm"},
        {"/home/u/logs/PASS1", "/home/u/logs/PASS1.csv", "/home/u/logs/PASS1.tlm"},
        {"/home/u/log.d/PASS1", "/home/u/log.d/PASS1.csv", "/home/u/log.d/PASS1.tlm"},
        {"/home/u/logs/pass.txt", "/home/u/logs/pass.csv", "/home/u/logs/pass.tlm"},
        {"/home/u/logs/kss_pass.kss", "/home/u/logs/kss_pass.csv", "/home/u/logs/kss_pass.tlm"},
        {"/home/u/logs/.pass.kss", "/home/u/logs/.pass.csv", "/home/u/logs/.pass.tlm"},
        {"/home/u/logs/.pass.0812.kss", "/home/u/logs/.pass.csv", "/home/u/logs/.pass.tlm"},
        {"/home/u/logs/.pass", "/home/u/logs/.pass.csv", "/home/u/logs/.pass.tlm"},
        {"/home/u/logs/.kss", "/home/u/logs/.kss.csv", "/home/u/logs/.kss.tlm"},
        {"/home/u/logs/..kss", "/home/u/logs/..csv", "/home/u/logs/..tlm"},
        {"/home/u/.logs/.pass.kss", "/home/u/.logs/.pass.csv", "/home/u/.logs/.pass.tlm"},
        {".pass.kss", ".pass.csv", ".pass.tlm"},
        {"/home/u/logs/pass..kss", "/home/u/logs/pass.csv", "/home/u/logs/pass.tlm"},
        {"pass.kss", "pass.csv", "pass.tlm"},
        {"/pass.kss", "/pass.csv", "/pass.tlm"},
        // Never the capture itself: a frame list is often called frames.csv.
        {"/home/u/logs/frames.csv", "/home/u/logs/frames-tlm.csv", "/home/u/logs/frames.tlm"},
        {"/home/u/logs/pass.tlm", "/home/u/logs/pass.csv", "/home/u/logs/pass-tlm.tlm"},
        {"/home/u/logs/.csv", "/home/u/logs/.csv.csv", "/home/u/logs/.csv.tlm"},
        {"/home/u/logs/.pass.csv", "/home/u/logs/.pass-tlm.csv", "/home/u/logs/.pass.tlm"},
        {"/home/u/logs/frames.CSV", "/home/u/logs/frames.csv", "/home/u/logs/frames.tlm"},
        {"frames.csv", "frames-tlm.csv", "frames.tlm"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(exportName(c.currentFile, ".csv"), c.csv) << c.currentFile;
        EXPECT_EQ(exportName(c.currentFile, ".tlm"), c.tlm) << c.currentFile;
    }
}

// The png is derived from the bitmap name, not from the capture, so each row describes a chain of
// two steps.
struct PictureCase {
    const char* imagePath;
    const char* currentFile;
    const char* bitmap;
    const char* png;
};

// The capture's folder is dropped, each lower-case "kss" in the file name becomes "bmp", and
// ".bmp" is added if the name does not end in it by then. So "kssskss" turns into "bmpsbmp" and
// then "bmpsbmp.bmp", while "PASS1.KSS" is left as it is and only gains the ending.
TEST(PictureNames, KssBecomesBmpInTheFileNameOnly) {
    const PictureCase cases[] = {
        {"/shots/", "/logs/PASS1.kss", "/shots/PASS1.bmp", "/shots/PASS1.png"},
        {"/shots/", "/logs/kss_pass.kss", "/shots/bmp_pass.bmp", "/shots/bmp_pass.png"},
        {"/home/kss/tarn6/", "/logs/p.kss", "/home/kss/tarn6/p.bmp", "/home/kss/tarn6/p.png"},
        {"/shots/", "/kss/logs/p.kss", "/shots/p.bmp", "/shots/p.png"},
        {"/shots/", "/logs/PASS1", "/shots/PASS1.bmp", "/shots/PASS1.png"},
        {"/shots/", "/logs/pass.txt", "/shots/pass.txt.bmp", "/shots/pass.txt.png"},
        {"/shots/", "/logs/PASS1.KSS", "/shots/PASS1.KSS.bmp", "/shots/PASS1.KSS.png"},
        {"/shots/", "/logs/kssskss", "/shots/bmpsbmp.bmp", "/shots/bmpsbmp.png"},
        {"/shots/", "/logs/kkss.kss", "/shots/kbmp.bmp", "/shots/kbmp.png"},
        {"/shots/", "/logs/pass.0812.kss", "/shots/pass.0812.bmp", "/shots/pass.0812.png"},
        {"/shots/", "/logs/pic.bmp", "/shots/pic.bmp", "/shots/pic.png"},
        {"/sh.ots/", "/logs/pass", "/sh.ots/pass.bmp", "/sh.ots/pass.png"},
        // A hidden capture gives a hidden picture of the same name.
        {"/shots/", "/logs/.pass.kss", "/shots/.pass.bmp", "/shots/.pass.png"},
        {"/shots/", "/logs/.pass", "/shots/.pass.bmp", "/shots/.pass.png"},
        {"/shots/", "/logs/.kss", "/shots/.bmp", "/shots/.png"},
        // IMAGE_PATH is used as it is: without a final "/" the name is glued to it.
        {"/shots", "/logs/p.kss", "/shotsp.bmp", "/shotsp.png"},
        {"", "/logs/p.kss", "p.bmp", "p.png"},
        {"/shots/", "p.kss", "/shots/p.bmp", "/shots/p.png"},
    };
    for (const auto& c : cases) {
        const std::string bitmap = pictureName(c.imagePath, c.currentFile);
        EXPECT_EQ(bitmap, c.bitmap) << c.imagePath << " + " << c.currentFile;
        // Takes the name just produced, so a wrong bitmap name usually fails here as well.
        EXPECT_EQ(convertedPictureName(bitmap), c.png) << bitmap;
    }
}

// Here the last dot of the file name is the cut, not the first as for exports: "pic.x.bmp" keeps
// its ".x". A dot in a folder name is no extension, and a name already ending in ".png" comes back
// unchanged.
TEST(PictureNames, ConvertedNameOfAnyFileName) {
    EXPECT_EQ(convertedPictureName("/a.b/pic"), "/a.b/pic.png");
    EXPECT_EQ(convertedPictureName("/a/pic.x.bmp"), "/a/pic.x.png");
    EXPECT_EQ(convertedPictureName("pic.png"), "pic.png");
}

}  // namespace
}  // namespace tarn
