#include "window/capture_list_order.h"

#include <gtest/gtest.h>

namespace tarn {
namespace {

struct OrderCase {
    const char* locale;
    std::vector<std::string> chosen;
    std::vector<std::string> sorted;
};

TEST(CaptureListOrder, CaseIgnoredDigitsAsCharactersByTheLocale) {
    const OrderCase cases[] = {
        {"en_US",
         {"/c/pass2.kss", "/c/PASS3.kss", "/c/pass10.kss", "/c/Pass1.kss"},
         {"/c/Pass1.kss", "/c/pass10.kss", "/c/pass2.kss", "/c/PASS3.kss"}},
        {"en_US", {"/c/b.kss", "/c/A.kss", "/c/a0.kss"}, {"/c/A.kss", "/c/a0.kss", "/c/b.kss"}},
        // The whole path counts, directories first in it.
        {"en_US", {"/z/a.kss", "/B/z.kss", "/b/a.kss"}, {"/b/a.kss", "/B/z.kss", "/z/a.kss"}},
        // Letters by the locale: Ä is an A in German, a letter after Z in Swedish.
        {"de_DE",
         {"/c/Zug.kss", "/c/Äpfel.kss", "/c/Bahn.kss"},
         {"/c/Äpfel.kss", "/c/Bahn.kss", "/c/Zug.kss"}},
        {"sv_SE",
         {"/c/Zug.kss", "/c/Äpfel.kss", "/c/Bahn.kss"},
         {"/c/Bahn.kss", "/c/Zug.kss", "/c/Äpfel.kss"}},
        {"C",
         {"/c/pass2.kss", "/c/PASS3.kss", "/c/pass10.kss", "/c/Pass1.kss"},
         {"/c/Pass1.kss", "/c/pass10.kss", "/c/pass2.kss", "/c/PASS3.kss"}},
        // Names that differ only in case keep the order in which they were chosen.
        {"en_US", {"/c/b.kss", "/c/B.kss", "/c/a.kss"}, {"/c/a.kss", "/c/b.kss", "/c/B.kss"}},
        {"en_US", {"/c/B.kss", "/c/b.kss"}, {"/c/B.kss", "/c/b.kss"}},
        {"en_US", {"/c/one.kss"}, {"/c/one.kss"}},
        {"en_US", {}, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sortCaptureList(c.chosen, QLocale(QString::fromLatin1(c.locale))), c.sorted)
            << c.locale << ": " << testing::PrintToString(c.chosen);
    }
}

TEST(CaptureListOrder, TheUsersCollation) {
    const QLocale previous;
    QLocale::setDefault(QLocale(QStringLiteral("sv_SE")));
    const auto sorted =
        sortCaptureList({"/c/Äpfel.kss", "/c/pass2.kss", "/c/Zug.kss", "/c/PASS10.kss"});
    QLocale::setDefault(previous);
    EXPECT_EQ(sorted, (std::vector<std::string>{"/c/PASS10.kss", "/c/pass2.kss", "/c/Zug.kss",
                                                "/c/Äpfel.kss"}));
}

TEST(CaptureListOrder, PathsComeBackByteForByte) {
    // Not valid UTF-8: the key is decoded with a replacement character, the path is not.
    const std::vector<std::string> chosen{"/c/b\xff.kss", "/c/a\xfe.kss"};
    EXPECT_EQ(sortCaptureList(chosen, QLocale(QStringLiteral("en_US"))),
              (std::vector<std::string>{"/c/a\xfe.kss", "/c/b\xff.kss"}));
}

}  // namespace
}  // namespace tarn
