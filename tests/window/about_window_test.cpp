// The about window's content and frame, and what it leaves behind when it is closed.

#include <QAction>
#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QTest>

#include <utility>

#include "tests/window/window_fixture.h"
#include "window/about_window.h"

using namespace Qt::StringLiterals;

// Checks the about window by building a new one in almost every test, finding its parts by object
// name and comparing their text, font, colour and geometry with fixed values. Nothing is shared
// between the tests, so they can run in any order. One test goes through the main window's menu
// action instead, because it is about opening the window again and again. The two tests about
// links belong together: one forbids addresses in the labels, the other forbids showing a label
// that looks like a link but holds no address.
class AboutWindowTest : public QObject {
    Q_OBJECT

private slots:
    void frame() {
        tarn::AboutWindow about;
        about.show();
        QCOMPARE(about.windowTitle(), u"Info"_s);
        QCOMPARE(about.size(), QSize(572, 299));
        // Equal minimum and maximum sizes are what keep the user from resizing the window.
        QCOMPARE(about.minimumSize(), about.maximumSize());
        QVERIFY(!(about.windowFlags() & Qt::WindowMaximizeButtonHint));
        QVERIFY(!(about.windowFlags() & Qt::WindowMinimizeButtonHint));
        QVERIFY(about.windowFlags() & Qt::WindowCloseButtonHint);
        QCOMPARE(about.palette().color(QPalette::Window), QColor(Qt::white));
        QVERIFY(!about.isModal());
    }

    void texts_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        QTest::newRow("title") << u"Label1"_s << u"TARN-6AB Telemetry Decoder"_s;
        QTest::newRow("version") << u"Label2"_s << u"Version 0.2    (12 Aug 2018)"_s;
        QTest::newRow("homepage caption") << u"Label6"_s << u"Homepage:"_s;
        QTest::newRow("e-mail caption") << u"Label7"_s << u"e-mail:"_s;
    }
    void texts() {
        QFETCH(QString, name);
        QFETCH(QString, text);
        tarn::AboutWindow about;
        const auto* label = about.findChild<QLabel*>(name);
        // A failed QVERIFY returns from the test, so a misspelt or missing label is never
        // dereferenced below.
        QVERIFY(label);
        QCOMPARE(label->text(), text);
    }

    void versionIsCentredInItsFrame() {
        tarn::AboutWindow about;
        const auto* frame = about.findChild<QFrame*>(u"Frame1"_s);
        const auto* version = about.findChild<QLabel*>(u"Label2"_s);
        // The label's geometry is in its parent's coordinates and the frame's rect in its own, so
        // the comparison of centres below means something only if the frame is the parent.
        QCOMPARE(version->parentWidget(), frame);
        QVERIFY(version->alignment() & Qt::AlignHCenter);
        // QRect::center() works in whole pixels: in a frame 100 wide (0 to 99) the centre is 49,
        // and labels spanning 10 to 88 or 10 to 89 both match it.
        QCOMPARE(version->geometry().center().x(), frame->rect().center().x());
    }

    void disclaimer() {
        tarn::AboutWindow about;
        const auto* notice = about.findChild<QLabel*>(u"Label11"_s);
        const QString text = notice->text();
        // The length counts UTF-16 units, spaces and line breaks included, so a dropped or added
        // character shows even where the phrases below are intact.
        QCOMPARE(text.size(), 485);
        QCOMPARE(text, text.toUpper());
        QVERIFY(text.contains(u"MERCHANTABILITY AND FITNESS"_s));
        QVERIFY(text.contains(u"LIABLE"_s));
        QVERIFY(notice->wordWrap());
        QCOMPARE(notice->palette().color(QPalette::WindowText), QColor(128, 128, 128));
        QCOMPARE(notice->geometry(), QRect(8, 192, 553, 97));
    }

    void creditsInventNothing() {
        tarn::AboutWindow about;
        // findChildren searches recursively and ignores visibility, so labels inside the frame and
        // hidden ones are checked too.
        for (const QLabel* label : about.findChildren<QLabel*>()) {
            const QString text = label->text();
            QVERIFY2(!text.contains(u'@') && !text.contains(u"http"_s) && !text.contains(u"www"_s),
                     qPrintable(text));
        }
        // These two have the look of a link, blue and underlined, but must not act as one: no
        // opening of addresses and no reaction to mouse or keyboard.
        for (const QString& name : {u"Label4"_s, u"Label5"_s}) {
            const auto* link = about.findChild<QLabel*>(name);
            QVERIFY(link->font().underline());
            QCOMPARE(link->palette().color(QPalette::WindowText), QColor(0, 0, 255));
            QVERIFY(!link->openExternalLinks());
            QCOMPARE(link->textInteractionFlags(), Qt::NoTextInteraction);
        }
    }

    void noPlaceholderLinks() {
        tarn::AboutWindow about;
        // Children of a window not yet shown count as invisible; without this the loop would skip
        // every label and the caption check would compare false with false.
        about.show();
        const auto holdsAddress = [](const QString& text) {
            return text.contains(u'@') || text.contains(u"://"_s) || text.startsWith(u"www."_s);
        };
        for (const QLabel* label : about.findChildren<QLabel*>()) {
            if (!label->isVisible()) {
                continue;
            }
            const bool looksLikeALink =
                label->font().underline() ||
                label->palette().color(QPalette::WindowText) == QColor(0, 0, 255);
            QVERIFY2(!looksLikeALink || holdsAddress(label->text()),
                     qPrintable(label->objectName() + u": "_s + label->text()));
        }
        // A caption is shown beside its address only.
        for (const auto& [caption, address] :
             {std::pair{u"Label6"_s, u"Label4"_s}, std::pair{u"Label7"_s, u"Label5"_s}}) {
            QCOMPARE(about.findChild<QLabel*>(caption)->isVisible(),
                     about.findChild<QLabel*>(address)->isVisible());
        }
    }

    void openedAndClosedManyTimesKeepsNothing() {
        tarn::testing_support::WindowFixture f;
        auto* info = f.window->findChild<QAction*>(u"MnuInfo"_s);
        // A QPointer becomes null when its object is destroyed. In the first round both checks
        // below pass trivially, as this pointer is null and the list is empty.
        QPointer<tarn::AboutWindow> closed;
        QList<QPointer<QObject>> closedParts;
        for (int i = 0; i < 200; ++i) {
            info->trigger();
            auto* about = qobject_cast<tarn::AboutWindow*>(f.aboutWindow());
            QVERIFY(about);
            // The window closed before is gone, with everything in it.
            QVERIFY(!closed);
            for (const QPointer<QObject>& part : closedParts) {
                QVERIFY(!part);
            }
            // The main window's icon itself, not one drawn anew: the window system keeps
            // the pictures it makes of an icon under the icon's key, so a new icon would
            // add to them at every opening.
            QCOMPARE(about->windowIcon().cacheKey(), f.window->windowIcon().cacheKey());
            QCoreApplication::processEvents();
            about->close();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            closed = about;
            closedParts.clear();
            for (QObject* part : about->findChildren<QObject*>()) {
                closedParts.append(part);
            }
        }
    }

    void pictureAtItsOwnSize() {
        tarn::AboutWindow about;
        const auto* image = about.findChild<QLabel*>(u"Image1"_s);
        QCOMPARE(image->pixmap().size(), QSize(256, 163));
        QCOMPARE(image->geometry(), QRect(320, 8, 256, 163));
        // With scaled contents the label would stretch the picture to its own size; off, the
        // pixels stay one to one even if the geometry changes.
        QVERIFY(!image->hasScaledContents());
    }
};

QTEST_MAIN(AboutWindowTest)
#include "about_window_test.moc"
