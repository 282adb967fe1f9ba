// SPDX-License-Identifier: GPL-3.0-or-later
#include "GCommonDialog.h"

#include "cDialogError.h"

#include <CommonDialog.h>
#include <OpenFileName.h>

namespace trovik::dialogs {

using namespace trovik::platform;

namespace {

constexpr QChar kNul(u'\0');

// The number of an argument that cannot be used, as the wrapper's callers know it.
constexpr std::int32_t kInvalidArgumentNumber = 5;

QString elided(const QString& text)
{
    constexpr qsizetype kShown = 48;
    if (text.size() <= 2 * kShown + 1)
        return text;
    return text.left(kShown) + QChar(0x2026) + text.right(kShown);
}

void checkFitsBuffer(const QString& what, const QString& text, std::int32_t bufferLength)
{
    if (text.size() <= bufferLength)
        return;
    throw cDialogError(kInvalidArgumentNumber, cDialogError::wrapperSource(),
                       QStringLiteral("The %1 \"%2\" is %3 characters long; the open-file dialog takes "
                                      "at most %4.")
                           .arg(what, elided(text))
                           .arg(text.size())
                           .arg(bufferLength));
}

QString paddedWithNul(const QString& text, std::int32_t length)
{
    return text + QString(length - text.size(), kNul);
}

QString untilNul(const QString& text)
{
    const qsizetype end = text.indexOf(kNul);
    return end < 0 ? text : text.left(end);
}

} // namespace

bool GCommonDialog::VBGetOpenFileName2(QString& Filename, QString& FileTitle, const bool& FileMustExist,
                                       const bool& MultiSelect, bool& ReadOnly, const bool& HideReadOnly,
                                       QString& Filter, std::int32_t& FilterIndex, const QString& InitDir,
                                       const QString& DlgTitle, const QString& DefaultExt,
                                       const std::int32_t& Owner, std::int32_t& flags, const bool& Hook,
                                       const std::int32_t& hInstance, const std::int32_t& TemplateName,
                                       [[maybe_unused]] cCommonDialog& EventSink)
{
    apiReturn_ = 0;
    extendedError_ = 0;

    // Only these switches reach the dialog; every other bit of the caller's flags is ignored.
    std::int32_t recordFlags = 0;
    if (FileMustExist)
        recordFlags |= OFN_FILEMUSTEXIST;
    if (HideReadOnly)
        recordFlags |= OFN_HIDEREADONLY;
    if (MultiSelect)
        recordFlags |= OFN_ALLOWMULTISELECT;
    if (ReadOnly)
        recordFlags |= OFN_READONLY;
    if (MultiSelect)
        recordFlags |= OFN_EXPLORER;
    // No hook procedure exists for this wrapper: the switch only marks the record.
    if (Hook)
        recordFlags |= OFN_ENABLEHOOK | OFN_EXPLORER;
    const bool useTemplate = (flags & OFN_ENABLETEMPLATE) != 0 && hInstance > 0;
    if (useTemplate)
        recordFlags |= OFN_ENABLETEMPLATE;

    const std::int32_t bufferLength =
        (recordFlags & OFN_ALLOWMULTISELECT) ? kMultiSelectBufferLength : kBufferLength;
    checkFitsBuffer(QStringLiteral("file name"), Filename, bufferLength);
    checkFitsBuffer(QStringLiteral("file title"), FileTitle, bufferLength);

    OPENFILENAME ofn;
    ofn.lStructSize = kOpenFileNameSize;
    ofn.hwndOwner = Owner == -1 ? 0 : Owner;
    ofn.hInstance = useTemplate ? hInstance : 0;
    ofn.lpstrFilter = convertFilter(Filter);
    ofn.nMaxCustFilter = 0;
    ofn.nFilterIndex = FilterIndex;
    ofn.lpstrFile = paddedWithNul(Filename, bufferLength);
    ofn.nMaxFile = bufferLength;
    ofn.lpstrFileTitle = paddedWithNul(FileTitle, bufferLength);
    ofn.nMaxFileTitle = bufferLength;
    ofn.lpstrInitialDir = InitDir;
    ofn.lpstrTitle = DlgTitle;
    ofn.Flags = recordFlags;
    ofn.lpstrDefExt = DefaultExt;
    ofn.lpTemplateName = useTemplate ? TemplateName : 0;

    apiReturn_ = GetOpenFileNameA(ofn);
    if (apiReturn_ == 0) {
        extendedError_ = static_cast<std::int32_t>(CommDlgExtendedError());
        Filename.clear();
        FileTitle.clear();
        Filter.clear();
        flags = 0;
        FilterIndex = -1;
        return false;
    }

    if (ofn.Flags & OFN_ALLOWMULTISELECT) {
        Filename = ofn.lpstrFile;
    } else {
        Filename = untilNul(ofn.lpstrFile);
        FileTitle = untilNul(ofn.lpstrFileTitle);
    }
    flags = ofn.Flags;
    FilterIndex = ofn.nFilterIndex;
    Filter = pickPair(ofn.lpstrFilter, FilterIndex);
    if (ofn.Flags & OFN_READONLY)
        ReadOnly = true;
    return true;
}

bool GCommonDialog::VBGetOpenFileName(QString& Filename, QString& FileTitle, const bool& FileMustExist,
                                      const bool& MultiSelect, bool& ReadOnly, const bool& HideReadOnly,
                                      QString& Filter, std::int32_t& FilterIndex, const QString& InitDir,
                                      const QString& DlgTitle, const QString& DefaultExt,
                                      const std::int32_t& Owner, std::int32_t& flags, const bool& Hook,
                                      cCommonDialog& EventSink)
{
    flags &= ~OFN_ENABLETEMPLATE;
    return VBGetOpenFileName2(Filename, FileTitle, FileMustExist, MultiSelect, ReadOnly, HideReadOnly,
                              Filter, FilterIndex, InitDir, DlgTitle, DefaultExt, Owner, flags, Hook, 0,
                              0, EventSink);
}

QString GCommonDialog::convertFilter(const QString& filter)
{
    QString list = filter;
    for (QChar& c : list) {
        if (c == u'|' || c == u':')
            c = kNul;
    }
    return list + kNul + kNul;
}

QString GCommonDialog::pickPair(const QString& filterList, std::int32_t k)
{
    if (filterList.isEmpty() || k < 1)
        return {};
    // The list ends at its first empty string, so a pair must lie wholly before it.
    const QStringList strings = filterList.split(kNul);
    const qsizetype description = 2 * static_cast<qsizetype>(k) - 2;
    for (qsizetype i = 0; i <= description + 1; ++i) {
        if (i >= strings.size() || strings.at(i).isEmpty())
            return {};
    }
    return strings.at(description) + kNul + strings.at(description + 1);
}

} // namespace trovik::dialogs
