#include "window/capture_file_dialog.h"

#include <QAbstractItemView>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>

namespace tarn {

using namespace Qt::StringLiterals;

const QString CaptureFileDialog::kLogFiles = u"Log Files (*.kss)"_s;
const QString CaptureFileDialog::kTextFiles = u"Text Files (*.txt)"_s;
const QString CaptureFileDialog::kFrameLists = u"SatNOGS Frame Lists (*.csv *.log *.txt)"_s;
const QString CaptureFileDialog::kAllFiles = u"All Files (*.*)"_s;

namespace {

// The parts of Qt's own dialog that this one works with, by the object names Qt gives them.
const QString kNameBox = u"fileNameEdit"_s;
const QString kButtons = u"buttonBox"_s;
const QString kListView = u"listView"_s;

// The names in the text of the file-name box, as QFileDialog reads them: several names each
// in double quotes ("a.kss" "b.kss"; what lies between the quoted names is no name), or the
// whole text as one name when it holds no quote.
QStringList namesIn(const QString& text) {
    if (!text.contains(u'"')) {
        return {text};
    }
    const QStringList pieces = text.split(u'"');
    QStringList names;
    for (qsizetype i = 1; i < pieces.size(); i += 2) {
        names.append(pieces[i]);
    }
    return names;
}

}  // namespace

CaptureFileDialog::CaptureFileDialog(QWidget* parent) : QFileDialog(parent) {
    setOption(QFileDialog::DontUseNativeDialog);
    setAcceptMode(QFileDialog::AcceptOpen);
    // Several files can be selected in the list; the check that every name exists is lifted
    // in accept().
    setFileMode(QFileDialog::ExistingFiles);
    // The dialog's one file system model, whose name filters decide what is listed. No proxy
    // model is put in front of it: the dialog compares the model's own indexes with those of
    // its selection, and a proxy's never match, which lost all typed names but one.
    files_ = findChild<QFileSystemModel*>();
    setNameFilters({kLogFiles, kTextFiles, kFrameLists, kAllFiles});
    selectFile(QString());
    // Emitted after the dialog has given the model the filter's own pattern.
    connect(this, &QFileDialog::filterSelected, this, &CaptureFileDialog::filterChosen);

    // Connected after the dialog's own updates of the Open button, so these run after them.
    if (auto* nameBox = findChild<QLineEdit*>(kNameBox)) {
        connect(nameBox, &QLineEdit::textChanged, this, &CaptureFileDialog::keepOpenButtonLit);
    }
    if (const auto* list = findChild<QAbstractItemView*>(kListView);
        list != nullptr && list->selectionModel() != nullptr) {
        connect(list->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                &CaptureFileDialog::keepOpenButtonLit);
        connect(list->selectionModel(), &QItemSelectionModel::currentChanged, this,
                &CaptureFileDialog::keepOpenButtonLit);
    }
}

void CaptureFileDialog::startAnew() {
    useFilter(kLogFiles);
    selectFile(QString());
    if (auto* nameBox = findChild<QLineEdit*>(kNameBox)) {
        nameBox->clear();
    }
    if (auto* list = findChild<QAbstractItemView*>(kListView)) {
        list->clearSelection();
    }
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

QStringList CaptureFileDialog::typedFiles() const {
    const auto* nameBox = findChild<QLineEdit*>(kNameBox);
    if (nameBox == nullptr) {
        return {};
    }
    const QDir here = directory();
    QStringList paths;
    for (const QString& name : namesIn(nameBox->text())) {
        if (name.isEmpty()) {
            continue;
        }
        QString path = name;
        // "~" is the home directory, as in the dialog itself, unless a file of that name is here.
        if ((name == u"~"_s || name.startsWith(u"~/"_s)) &&
            !QFileInfo::exists(here.filePath(name))) {
            path = QDir::homePath() + name.mid(1);
        }
        paths.append(QDir::cleanPath(here.absoluteFilePath(path)));
    }
    return paths;
}

QStringList CaptureFileDialog::chosenFiles() const {
    QStringList files;
    const auto addOnce = [&files](const QString& path) {
        const QString clean = QDir::cleanPath(path);
        if (!files.contains(clean)) {
            files.append(clean);
        }
    };
    // The dialog's own answer holds the selected files, or without a selection the typed names;
    // the typed names add those it could not select, the names of files that do not exist.
    for (const QString& path : selectedFiles()) {
        addOnce(path);
    }
    for (const QString& path : typedFiles()) {
        addOnce(path);
    }
    return files;
}

void CaptureFileDialog::accept() {
    const QStringList files = chosenFiles();
    if (std::all_of(files.begin(), files.end(),
                    [](const QString& path) { return QFileInfo::exists(path); })) {
        QFileDialog::accept();
        return;
    }
    // QFileDialog would refuse the names of missing files with a box of its own.
    QDialog::accept();
}

void CaptureFileDialog::keepOpenButtonLit() {
    const auto* buttons = findChild<QDialogButtonBox*>(kButtons);
    QPushButton* open = buttons != nullptr ? buttons->button(QDialogButtonBox::Open) : nullptr;
    if (open != nullptr && !open->isEnabled() && !typedFiles().isEmpty()) {
        open->setEnabled(true);
    }
}

}  // namespace tarn
