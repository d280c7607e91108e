#include "window/capture_file_dialog.h"

#include <QFileSystemModel>
#include <QIdentityProxyModel>

namespace tarn {

using namespace Qt::StringLiterals;

const QString CaptureFileDialog::kLogFiles = u"Log Files (*.kss)"_s;
const QString CaptureFileDialog::kTextFiles = u"Text Files (*.txt)"_s;
const QString CaptureFileDialog::kFrameLists = u"SatNOGS Frame Lists (*.csv *.log *.txt)"_s;
const QString CaptureFileDialog::kAllFiles = u"All Files (*.*)"_s;

CaptureFileDialog::CaptureFileDialog(QWidget* parent) : QFileDialog(parent) {
    setOption(QFileDialog::DontUseNativeDialog);
    setAcceptMode(QFileDialog::AcceptOpen);
    setFileMode(QFileDialog::ExistingFiles);
    // A pass-through proxy is the dialog's documented way to its file system model, whose name
    // filters decide what is listed.
    auto* proxy = new QIdentityProxyModel(this);
    setProxyModel(proxy);
    files_ = qobject_cast<QFileSystemModel*>(proxy->sourceModel());
    setNameFilters({kLogFiles, kTextFiles, kFrameLists, kAllFiles});
    selectFile(QString());
    // Emitted after the dialog has given the model the filter's own pattern.
    connect(this, &QFileDialog::filterSelected, this, &CaptureFileDialog::filterChosen);
}

void CaptureFileDialog::useFilter(const QString& filter) {
    if (nameFilters().contains(filter)) {
        selectNameFilter(filter);
        filterChosen(filter);
    }
}

void CaptureFileDialog::filterChosen(const QString& filter) {
    if (filter == kAllFiles && files_ != nullptr) {
        // No name filter at all: "*.*" would ask for a "." in the name.
        files_->setNameFilters({});
    }
}

}  // namespace tarn
