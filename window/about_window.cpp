#include "window/about_window.h"

#include <QFrame>
#include <QLabel>

#include "tarn_version.h"
#include "window/artwork.h"
#include "window/twips.h"
#include "window/ui_font.h"

namespace tarn {

using namespace Qt::StringLiterals;

namespace {

QLabel* addLabel(QWidget* parent, const QString& name, const QRect& place,
                 const QString& text = {}) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setGeometry(place);
    label->setFont(standardFont());
    return label;
}

// Looks like a link and does nothing: it is a plain label with no interaction.
void styleAsLink(QLabel* label) {
    QFont font = label->font();
    font.setUnderline(true);
    label->setFont(font);
    QPalette blue = label->palette();
    blue.setColor(QPalette::WindowText, QColor(0, 0, 255));
    label->setPalette(blue);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
}

// A caption and its address, the address looking like a link. Without an address neither is
// shown: a placeholder in the look of a link would make the window look unfinished.
void addAddressLine(QWidget* parent, const QString& captionName, const QString& caption,
                    const QRect& captionPlace, const QString& addressName, const QString& address,
                    const QRect& addressPlace) {
    QLabel* captionLabel = addLabel(parent, captionName, captionPlace, caption);
    QLabel* addressLabel = addLabel(parent, addressName, addressPlace, address);
    styleAsLink(addressLabel);
    captionLabel->setVisible(!address.isEmpty());
    addressLabel->setVisible(!address.isEmpty());
}

}  // namespace

QString AboutWindow::versionText() {
    return u"Version "_s + QLatin1StringView(kShortVersion) + u"    ("_s +
           QLatin1StringView(kReleaseDate) + u")"_s;
}

QString AboutWindow::disclaimer() {
    return u"THE SOFTWARE IS PROVIDED \"AS IS\" AND THE AUTHOR DISCLAIMS ALL WARRANTIES WITH "
           u"REGARD TO THIS SOFTWARE INCLUDING ALL IMPLIED WARRANTIES OF MERCHANTABILITY AND "
           u"FITNESS. IN NO EVENT SHALL THE AUTHOR BE LIABLE FOR ANY SPECIAL, DIRECT, INDIRECT, "
           u"OR CONSEQUENTIAL DAMAGES OR ANY DAMAGES WHATSOEVER RESULTING FROM LOSS OF USE, DATA "
           u"OR PROFITS, WHETHER IN AN ACTION OF CONTRACT, NEGLIGENCE OR OTHER TORTIOUS ACTION, "
           u"ARISING OUT OF OR IN CONNECTION WITH THE USE OR PERFORMANCE OF THIS SOFTWARE."_s;
}

AboutWindow::AboutWindow(const QIcon& icon, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint) {
    setObjectName(u"Info"_s);
    setWindowTitle(u"Info"_s);
    if (!icon.isNull()) {
        setWindowIcon(icon);
    }
    setFixedSize(twips::px(8580), twips::px(4485));
    setFont(standardFont());
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    white.setColor(QPalette::WindowText, Qt::black);
    setPalette(white);
    setAutoFillBackground(true);

    QLabel* title = addLabel(this, u"Label1"_s, twips::rect(120, 120, 4455, 375),
                             u"TARN-6AB Telemetry Decoder"_s);
    title->setFont(uiFont(13.5));  // "MS Sans Serif" where installed

    // The project's own credits: it has no single author, call sign, homepage or e-mail address,
    // and invents none. The call-sign label is wider than its place in the layout so that its
    // text fits.
    addLabel(this, u"Label3"_s, twips::rect(120, 600, 3255, 255),
             u"\u00A9 2026 the TARN-6 decoder developers"_s);
    addLabel(this, u"Label10"_s, twips::rect(120, 840, 3255, 255),
             u"Licensed under the GNU GPL v3"_s);
    QLabel* callSign =
        addLabel(this, u"Label8"_s, twips::rect(120, 1080, 3255, 255), u"no call sign"_s);
    callSign->setFont(uiFont(8.25, true));

    auto* frame = new QFrame(this);
    frame->setObjectName(u"Frame1"_s);
    frame->setGeometry(twips::rect(120, 1440, 3375, 615));
    frame->setFrameShape(QFrame::Box);
    frame->setFrameShadow(QFrame::Sunken);
    QLabel* version = addLabel(frame, u"Label2"_s, twips::rect(120, 240, 3135, 255));
    version->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);

    // No homepage and no e-mail address: both lines stay hidden.
    addAddressLine(this, u"Label6"_s, u"Homepage:"_s, twips::rect(120, 2280, 855, 255), u"Label4"_s,
                   QString(), twips::rect(1080, 2280, 1815, 255));
    addAddressLine(this, u"Label7"_s, u"e-mail:"_s, twips::rect(120, 2520, 615, 255), u"Label5"_s,
                   QString(), twips::rect(1080, 2520, 1815, 255));

    QLabel* image = addLabel(this, u"Image1"_s, twips::rect(4800, 120, 3840, 2445));
    image->setPixmap(spacecraftPicture());
    image->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    QLabel* notice = addLabel(this, u"Label11"_s, twips::rect(120, 2880, 8295, 1455));
    QFont arial = uiFont(8.25);
    arial.setFamilies({u"Arial"_s, u"Liberation Sans"_s, u"Nimbus Sans"_s, u"Helvetica"_s,
                       QApplication::font().family()});
    notice->setFont(arial);
    QPalette grey = notice->palette();
    grey.setColor(QPalette::WindowText, QColor(128, 128, 128));
    notice->setPalette(grey);
    notice->setWordWrap(true);
    notice->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    // The two load steps of the window, in their order.
    version->setText(versionText());
    notice->setText(disclaimer());
}

}  // namespace tarn
