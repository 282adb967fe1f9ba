// SPDX-License-Identifier: GPL-3.0-or-later
#include "CommonDialog.h"

#include "ToolWindow.h"
#include "WindowHandle.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QPointer>
#include <QScreen>

#include <deque>
#include <optional>
#include <utility>

namespace trovik::platform {

namespace {

constexpr QChar kNul(u'\0');

std::uint32_t lastError = 0;

struct AnswerQueue {
    std::deque<OpenFileAnswer> answers;
    std::vector<OPENFILENAME> records;
};

AnswerQueue& answerQueue()
{
    static AnswerQueue instance;
    return instance;
}

std::int32_t fail(std::uint32_t code)
{
    lastError = code;
    return 0;
}

std::int32_t cancelled()
{
    lastError = 0;
    return 0;
}

QString fromRecord(const std::u16string& text)
{
    return QString::fromStdU16String(text);
}

QString untilNul(const QString& text)
{
    const qsizetype end = text.indexOf(kNul);
    return end < 0 ? text : text.left(end);
}

QString paddedWithNul(QString text, std::int32_t length)
{
    if (text.size() < length)
        text.append(QString(length - text.size(), kNul));
    return text;
}

// The record's patterns are separated by ";" and follow the other platform's matching, where
// "*.*" also matches names without a dot; Qt separates patterns by spaces and needs "*" for that.
QString qtPatterns(const QString& recordPatterns)
{
    QStringList patterns;
    for (const QString& part : recordPatterns.split(u';', Qt::SkipEmptyParts)) {
        const QString pattern = part.trimmed();
        if (!pattern.isEmpty())
            patterns << (pattern == u"*.*" ? QStringLiteral("*") : pattern);
    }
    return patterns.join(u' ');
}

struct NameFilters {
    QStringList filters; // as the dialog is given them
    QStringList shown;   // as its list shows them
};

// One Qt name filter per description/pattern pair, up to the empty string that ends the list.
// Qt takes a filter's patterns from its last parentheses, so the pattern is appended there even
// when the description already shows one, and the dialog hides that appended part again.
NameFilters qtNameFilters(const QString& recordFilters)
{
    const QStringList strings = recordFilters.split(kNul);
    NameFilters result;
    for (qsizetype i = 0; i + 1 < strings.size(); i += 2) {
        const QString& description = strings.at(i);
        const QString patterns = qtPatterns(strings.at(i + 1));
        if (description.isEmpty() || patterns.isEmpty())
            break;
        result.filters << QStringLiteral("%1 (%2)").arg(description, patterns);
        result.shown << description.simplified();
    }
    return result;
}

// The 1-based number of the filter the dialog names; Qt's own dialog names it as shown,
// a native one as given. 0 when it names none.
std::int32_t filterNumber(const NameFilters& nameFilters, const QString& selected)
{
    qsizetype index = nameFilters.filters.indexOf(selected);
    if (index < 0)
        index = nameFilters.shown.indexOf(selected);
    return static_cast<std::int32_t>(index) + 1;
}

std::uint16_t extensionOffset(const QString& path, qsizetype nameOffset)
{
    const qsizetype dot = path.lastIndexOf(u'.');
    if (dot < nameOffset)
        return static_cast<std::uint16_t>(path.size()); // no extension: the terminating NUL
    if (dot == path.size() - 1)
        return 0; // a name that ends in a dot
    return static_cast<std::uint16_t>(dot + 1);
}

// Writes a choice into the record the way the record's callers read it: one path with its name
// in the title buffer, or for a multi-select dialog with several files the folder, each name,
// all ended by a NUL, and one more NUL.
std::int32_t writeChoice(OPENFILENAME& ofn, QStringList paths, std::int32_t filterIndex)
{
    if (paths.isEmpty())
        return cancelled();
    for (QString& path : paths)
        path = QDir::toNativeSeparators(path);

    const bool multiSelect = (ofn.Flags & OFN_ALLOWMULTISELECT) != 0;
    QString buffer;
    QString title;
    qsizetype nameOffset = 0;
    std::uint16_t extension = 0;
    if (!multiSelect || paths.size() == 1) {
        const QString& path = paths.first();
        title = QFileInfo(path).fileName();
        nameOffset = path.size() - title.size();
        extension = extensionOffset(path, nameOffset);
        buffer = path + kNul;
        if (multiSelect)
            buffer += kNul;
    } else {
        const QString folder = QDir::toNativeSeparators(QFileInfo(paths.first()).absolutePath());
        buffer = folder + kNul;
        nameOffset = buffer.size();
        for (const QString& path : std::as_const(paths))
            buffer += QFileInfo(path).fileName() + kNul;
        buffer += kNul;
    }

    if (buffer.size() > ofn.nMaxFile)
        return fail(FNERR_BUFFERTOOSMALL);
    if (!multiSelect && ofn.nMaxFileTitle > 0 && title.size() + 1 > ofn.nMaxFileTitle)
        return fail(FNERR_BUFFERTOOSMALL);

    ofn.lpstrFile = paddedWithNul(buffer, ofn.nMaxFile).toStdU16String();
    if (!multiSelect && ofn.nMaxFileTitle > 0)
        ofn.lpstrFileTitle = paddedWithNul(title, ofn.nMaxFileTitle).toStdU16String();
    ofn.nFileOffset = static_cast<std::uint16_t>(nameOffset);
    ofn.nFileExtension = extension;
    if (filterIndex > 0)
        ofn.nFilterIndex = filterIndex;
    // Qt's dialog has no read-only box, so OFN_READONLY comes back exactly as it went in.
    lastError = 0;
    return 1;
}

std::int32_t answer(OPENFILENAME& ofn, const OpenFileAnswer& reply, std::int32_t preselected)
{
    switch (reply.kind) {
    case OpenFileAnswer::Kind::Choose:
        return writeChoice(ofn, reply.paths, reply.filterIndex > 0 ? reply.filterIndex : preselected);
    case OpenFileAnswer::Kind::Fail:
        return fail(reply.errorCode);
    case OpenFileAnswer::Kind::Cancel:
        break;
    }
    return cancelled();
}

QFileDialog::FileMode fileModeFor(std::int32_t flags)
{
    if (flags & OFN_ALLOWMULTISELECT)
        return QFileDialog::ExistingFiles;
    if (flags & OFN_FILEMUSTEXIST)
        return QFileDialog::ExistingFile;
    return QFileDialog::AnyFile;
}

// The dialog's size, at most what the screen it opens on has room for beside the window
// manager's frame: Qt's default overruns a small screen at a large scale factor, with the
// dialog's buttons off the screen. The frame is estimated from the owner's, with room for the
// handles that managers add to a dialog that can be resized.
void fitOnScreen(QFileDialog& dialog, QWidget* owner)
{
    QScreen* screen = owner ? owner->screen() : dialog.screen();
    if (!screen)
        return;
    constexpr int kHandles = 16;
    QSize frame(kHandles, kHandles);
    if (owner && owner->isVisible())
        frame += owner->window()->frameGeometry().size() - owner->window()->size();
    const QSize room = (screen->availableGeometry().size() - frame).expandedTo(QSize(1, 1));
    if (dialog.minimumSizeHint().width() > room.width() || dialog.minimumSizeHint().height() > room.height())
        dialog.setMinimumSize(dialog.minimumSizeHint().boundedTo(room));
    dialog.resize(dialog.sizeHint().boundedTo(room));
}

std::int32_t showDialog(OPENFILENAME& ofn, QWidget* owner, const NameFilters& nameFilters,
                        std::int32_t preselected)
{
    // On the heap and watched: the owner may be closed while the dialog runs and take it along.
    QPointer<QFileDialog> dialog = new QFileDialog(owner);
    dialog->setWindowTitle(ofn.lpstrTitle.empty() ? QFileDialog::tr("Open") : fromRecord(ofn.lpstrTitle));
    dialog->setWindowModality(owner ? Qt::WindowModal : Qt::ApplicationModal);
    // An open dialog: a name that does not exist yet is taken as it is, and nothing asks
    // whether to overwrite.
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(fileModeFor(ofn.Flags));
    // The desktops' native open dialogs take existing files only, so a dialog that must accept
    // a new name is Qt's own.
    if (dialog->fileMode() == QFileDialog::AnyFile)
        dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setOption(QFileDialog::HideNameFilterDetails);
    // Qt's completion list under the name box, opened while a name is typed, was seen to stay on
    // the screen after a quick Return had closed the dialog, holding the keyboard: the window then
    // took no keys. Completing inside the box instead could hand a longer name to a Return
    // ("update.exe" typed, "update.exe.old" chosen), so the box completes nothing.
    if (auto* nameBox = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
        nameBox->setCompleter(nullptr);
    if (!nameFilters.filters.isEmpty()) {
        dialog->setNameFilters(nameFilters.filters);
        dialog->selectNameFilter(nameFilters.filters.at(preselected - 1));
    }
    if (!ofn.lpstrInitialDir.empty())
        dialog->setDirectory(fromRecord(ofn.lpstrInitialDir));
    QString defaultExtension = fromRecord(ofn.lpstrDefExt);
    while (defaultExtension.startsWith(u'.'))
        defaultExtension.remove(0, 1);
    dialog->setDefaultSuffix(defaultExtension);
    if (const QString initialName = untilNul(fromRecord(ofn.lpstrFile)); !initialName.isEmpty())
        dialog->selectFile(initialName);
    if ((ofn.Flags & OFN_ENABLEHOOK) && ofn.lpfnHook)
        ofn.lpfnHook(handleOf(dialog));

    fitOnScreen(*dialog, owner);

    const QPointer<QWidget> ownerWindow = owner ? owner->window() : nullptr;
    const int result = dialog->exec();
    // Window managers hand the focus elsewhere when a dialog closes, or nowhere at all.
    if (ownerWindow)
        activate(*ownerWindow);
    if (!dialog)
        return cancelled();
    const QStringList chosen = dialog->selectedFiles();
    const std::int32_t inUse = filterNumber(nameFilters, dialog->selectedNameFilter());
    delete dialog;
    if (result != QDialog::Accepted)
        return cancelled();
    return writeChoice(ofn, chosen, inUse > 0 ? inUse : preselected);
}

} // namespace

OpenFileAnswer OpenFileAnswer::choose(QStringList paths, std::int32_t filterIndex)
{
    OpenFileAnswer reply;
    reply.kind = Kind::Choose;
    reply.paths = std::move(paths);
    reply.filterIndex = filterIndex;
    return reply;
}

OpenFileAnswer OpenFileAnswer::cancel()
{
    return OpenFileAnswer{};
}

OpenFileAnswer OpenFileAnswer::fail(std::uint32_t errorCode)
{
    OpenFileAnswer reply;
    reply.kind = Kind::Fail;
    reply.errorCode = errorCode;
    return reply;
}

void queueOpenFileAnswer(OpenFileAnswer answer)
{
    answerQueue().answers.push_back(std::move(answer));
}

void clearOpenFileAnswers()
{
    answerQueue().answers.clear();
    answerQueue().records.clear();
}

const std::vector<OPENFILENAME>& answeredOpenFileRecords()
{
    return answerQueue().records;
}

std::int32_t GetOpenFileNameA(OPENFILENAME& ofn)
{
    lastError = 0;
    std::optional<OpenFileAnswer> reply;
    if (AnswerQueue& queue = answerQueue(); !queue.answers.empty()) {
        queue.records.push_back(ofn);
        reply = std::move(queue.answers.front());
        queue.answers.pop_front();
    }

    if (ofn.lStructSize != kOpenFileNameSize && ofn.lStructSize != kOpenFileNameSizeExtended)
        return fail(CDERR_STRUCTSIZE);
    QWidget* owner = widgetOf(ofn.hwndOwner);
    if (ofn.hwndOwner != kNoWindow && !owner)
        return fail(CDERR_DIALOGFAILURE);

    const NameFilters nameFilters = qtNameFilters(fromRecord(ofn.lpstrFilter));
    const auto filterCount = static_cast<std::int32_t>(nameFilters.filters.size());
    // A filter number outside the list opens the dialog on the first filter.
    std::int32_t preselected = 0;
    if (filterCount > 0)
        preselected = ofn.nFilterIndex >= 1 && ofn.nFilterIndex <= filterCount ? ofn.nFilterIndex : 1;

    if (reply)
        return answer(ofn, *reply, preselected);
    return showDialog(ofn, owner, nameFilters, preselected);
}

std::uint32_t CommDlgExtendedError()
{
    return lastError;
}

std::u16string executableBaseName()
{
    return QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName().toStdU16String();
}

} // namespace trovik::platform
