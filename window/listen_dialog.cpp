#include "window/listen_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "live/server_address.h"

namespace tarn {

using namespace Qt::StringLiterals;

ListenDialog::ListenDialog(const ListenChoice& proposed, QWidget* parent) : QDialog(parent) {
    setObjectName(u"ListenDialog"_s);
    setWindowTitle(u"Listen to TNC"_s);

    host_ = new QLineEdit(proposed.host, this);
    host_->setObjectName(u"Host"_s);
    port_ = new QSpinBox(this);
    port_->setObjectName(u"Port"_s);
    port_->setRange(1, 65535);
    port_->setValue(proposed.port == 0 ? 8001 : proposed.port);
    record_ = new QCheckBox(u"Record the pass into a capture file"_s, this);
    record_->setObjectName(u"Record"_s);
    record_->setChecked(proposed.record);

    auto* form = new QFormLayout;
    form->addRow(u"KISS server host:"_s, host_);
    form->addRow(u"Port:"_s, port_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    ok_ = buttons->button(QDialogButtonBox::Ok);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(record_);
    layout->addWidget(buttons);

    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(host_, &QLineEdit::textChanged, this, &ListenDialog::hostEdited);
    hostEdited();
}

ListenChoice ListenDialog::choice() const {
    QString host = host_->text().trimmed();
    // HOST:PORT typed into the host field names the port too, over the port field's.
    if (const auto typed = parseServerAddress(host.toStdString())) {
        return {ListenChoice::Outcome::Chosen, QString::fromStdString(typed->host), typed->port,
                record_->isChecked()};
    }
    // An IPv6 address may be typed as it is written in HOST:PORT.
    if (host.startsWith(u'[') && host.endsWith(u']')) {
        host = host.mid(1, host.size() - 2);
    }
    return {ListenChoice::Outcome::Chosen, host, static_cast<quint16>(port_->value()),
            record_->isChecked()};
}

void ListenDialog::hostEdited() {
    ok_->setEnabled(!host_->text().trimmed().isEmpty());
}

}  // namespace tarn
