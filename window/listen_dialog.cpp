#include "window/listen_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>
#include <array>

#include "live/server_address.h"

namespace tarn {

using namespace Qt::StringLiterals;

namespace {

struct KindItem {
    LiveSource::Kind kind;
    const char16_t* text;
};
constexpr KindItem kKinds[] = {
    {LiveSource::Kind::KissTcp, u"KISS over TCP"},
    {LiveSource::Kind::Agw, u"AGW over TCP"},
    {LiveSource::Kind::Serial, u"Serial port"},
};

// The speeds offered, in bits per second; platform/serial_port.h opens each.
constexpr quint32 kSpeeds[] = {1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200, 230400};

constexpr quint16 kKissPort = 8001;

// A choice that conf.ini may not allow: checked as `proposed` when allowed; disabled, with
// `refusal` beneath it, when not.
QCheckBox* addChoice(QVBoxLayout& layout, const QString& text, const QString& name, bool proposed,
                     const QString& refusal, QWidget* parent) {
    auto* box = new QCheckBox(text, parent);
    box->setObjectName(name);
    box->setChecked(proposed && refusal.isEmpty());
    box->setEnabled(refusal.isEmpty());
    layout.addWidget(box);
    if (!refusal.isEmpty()) {
        auto* hint = new QLabel(refusal, parent);
        hint->setObjectName(name + u"Hint"_s);
        hint->setWordWrap(true);
        // Greyed like the choice it explains, and beneath that choice's text.
        hint->setEnabled(false);
        hint->setContentsMargins(box->style()->pixelMetric(QStyle::PM_IndicatorWidth) +
                                     box->style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing),
                                 0, 0, 0);
        layout.addWidget(hint);
    }
    return box;
}

}  // namespace

ListenDialog::ListenDialog(const ListenChoice& proposed, const ListenOffer& offer, QWidget* parent)
    : QDialog(parent),
      answer_(proposed),
      shown_(proposed.kind == LiveSource::Kind::Agw ? LiveSource::Kind::Agw
                                                    : LiveSource::Kind::KissTcp) {
    setObjectName(u"ListenDialog"_s);
    setWindowTitle(u"Listen to TNC"_s);

    kind_ = new QComboBox(this);
    kind_->setObjectName(u"Source"_s);
    for (const KindItem& item : kKinds) {
        kind_->addItem(QString::fromUtf16(item.text), static_cast<int>(item.kind));
        if (item.kind == proposed.kind) {
            kind_->setCurrentIndex(kind_->count() - 1);
        }
    }
    const bool agw = proposed.kind == LiveSource::Kind::Agw;
    host_ = new QLineEdit(agw ? proposed.agwHost : proposed.host, this);
    host_->setObjectName(u"Host"_s);
    port_ = new QSpinBox(this);
    port_->setObjectName(u"Port"_s);
    port_->setRange(1, 65535);
    // As wide as a port number needs, not as the row.
    port_->setSizePolicy(QSizePolicy::Fixed, port_->sizePolicy().verticalPolicy());
    const quint16 port = agw ? proposed.agwPort : proposed.port;
    port_->setValue(port != 0 ? port : agw ? ListenChoice::kDefaultAgwPort : kKissPort);

    device_ = new QComboBox(this);
    device_->setObjectName(u"SerialPort"_s);
    device_->setEditable(true);
    device_->setInsertPolicy(QComboBox::NoInsert);
    device_->addItems(offer.serialPorts);
    device_->setCurrentText(proposed.device.isEmpty() && !offer.serialPorts.isEmpty()
                                ? offer.serialPorts.first()
                                : proposed.device);
    // A grey path would read as a port found: the placeholder says what to type.
    device_->lineEdit()->setPlaceholderText(offer.serialPorts.isEmpty()
                                                ? u"none found: type the device's path"_s
                                                : u"the device's path"_s);
    // Long by-id names stay readable in the list without widening the dialog.
    device_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    device_->setMinimumContentsLength(28);
    baud_ = new QComboBox(this);
    baud_->setObjectName(u"Speed"_s);
    baud_->setSizePolicy(QSizePolicy::Fixed, baud_->sizePolicy().verticalPolicy());
    for (const quint32 speed : kSpeeds) {
        baud_->addItem(QString::number(speed) + u" bit/s"_s, speed);
        if (speed == proposed.baud) {
            baud_->setCurrentIndex(baud_->count() - 1);
        }
    }
    if (baud_->currentData().toUInt() != proposed.baud) {
        baud_->setCurrentIndex(baud_->findData(ListenChoice::kDefaultBaud));
    }

    record_ = new QCheckBox(u"Record the pass into a capture file"_s, this);
    record_->setObjectName(u"Record"_s);
    record_->setChecked(proposed.record);

    form_ = new QFormLayout;
    form_->addRow(u"Source:"_s, kind_);
    form_->addRow(u"Host:"_s, host_);
    form_->addRow(u"Port:"_s, port_);
    form_->addRow(u"Serial port:"_s, device_);
    form_->addRow(u"Speed:"_s, baud_);
    // The rows of one kind take the place of the other's: the labels and fields of both are as
    // wide, so that the dialog keeps its width when the kind changes.
    const std::array<QWidget*, 5> fields{kind_, host_, port_, device_, baud_};
    int labelWidth = 0;
    for (QWidget* field : fields) {
        labelWidth = std::max(labelWidth, form_->labelForField(field)->sizeHint().width());
    }
    for (QWidget* field : fields) {
        form_->labelForField(field)->setMinimumWidth(labelWidth);
    }
    host_->setMinimumWidth(device_->sizeHint().width());
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    ok_ = buttons->button(QDialogButtonBox::Ok);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form_);
    layout->addWidget(record_);
    submit_ = addChoice(*layout, u"Send the frames to the SatNOGS database"_s, u"Submit"_s,
                        proposed.submit, offer.noSubmitting, this);
    influx_ = addChoice(*layout,
                        offer.noInflux.isEmpty()
                            ? u"Write the records to InfluxDB at "_s + offer.influxServer
                            : u"Write the records to InfluxDB"_s,
                        u"Influx"_s, proposed.influx, offer.noInflux, this);
    layout->addWidget(buttons);
    // The rows of the other kinds come and go; the dialog keeps the size its content needs.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(kind_, &QComboBox::currentIndexChanged, this, &ListenDialog::kindChosen);
    connect(host_, &QLineEdit::textChanged, this, &ListenDialog::enableOk);
    connect(device_, &QComboBox::currentTextChanged, this, &ListenDialog::enableOk);
    kindChosen();
}

LiveSource::Kind ListenDialog::kind() const {
    return static_cast<LiveSource::Kind>(kind_->currentData().toInt());
}

void ListenDialog::keepServer(LiveSource::Kind kind, ListenChoice& into) const {
    QString host = host_->text().trimmed();
    auto port = static_cast<quint16>(port_->value());
    // HOST:PORT typed into the host field names the port too, over the port field's.
    if (const auto typed = parseServerAddress(host.toStdString())) {
        host = QString::fromStdString(typed->host);
        port = typed->port;
    } else if (host.startsWith(u'[') && host.endsWith(u']')) {
        // An IPv6 address may be typed as it is written in HOST:PORT.
        host = host.mid(1, host.size() - 2);
    }
    if (kind == LiveSource::Kind::Agw) {
        into.agwHost = host;
        into.agwPort = port;
    } else if (kind == LiveSource::Kind::KissTcp) {
        into.host = host;
        into.port = port;
    }
}

void ListenDialog::kindChosen() {
    const LiveSource::Kind now = kind();
    const bool tcp = now != LiveSource::Kind::Serial;
    if (tcp && now != shown_) {
        // The fields as typed stay with the kind they were typed for.
        keepServer(shown_, answer_);
        const bool agw = now == LiveSource::Kind::Agw;
        host_->setText(agw ? answer_.agwHost : answer_.host);
        const quint16 port = agw ? answer_.agwPort : answer_.port;
        port_->setValue(port != 0 ? port : agw ? ListenChoice::kDefaultAgwPort : kKissPort);
    }
    if (tcp) {
        shown_ = now;
    }
    form_->setRowVisible(host_, tcp);
    form_->setRowVisible(port_, tcp);
    form_->setRowVisible(device_, !tcp);
    form_->setRowVisible(baud_, !tcp);
    enableOk();
}

void ListenDialog::enableOk() {
    ok_->setEnabled(kind() == LiveSource::Kind::Serial ? !device_->currentText().trimmed().isEmpty()
                                                       : !host_->text().trimmed().isEmpty());
}

ListenChoice ListenDialog::choice() const {
    ListenChoice chosen = answer_;
    chosen.outcome = ListenChoice::Outcome::Chosen;
    chosen.kind = kind();
    keepServer(shown_, chosen);
    chosen.device = device_->currentText().trimmed();
    chosen.baud = baud_->currentData().toUInt();
    chosen.record = record_->isChecked();
    // A choice conf.ini does not allow now stays as it was asked for.
    if (submit_->isEnabled()) {
        chosen.submit = submit_->isChecked();
    }
    if (influx_->isEnabled()) {
        chosen.influx = influx_->isChecked();
    }
    return chosen;
}

}  // namespace tarn
