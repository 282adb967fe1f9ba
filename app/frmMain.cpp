// SPDX-License-Identifier: GPL-3.0-or-later
#include "frmMain.h"

#include "FrameCounter.h"
#include "ProgramEnd.h"

#include <RunSteps.h>
#include <WindowRules.h>

#include <CheckBox.h>
#include <CommandButton.h>
#include <DialogFont.h>
#include <FileDrop.h>
#include <LinkLabel.h>
#include <MessageBox.h>
#include <PictureBox.h>
#include <Shell.h>
#include <SystemColor.h>
#include <TextBox.h>
#include <ToolWindow.h>
#include <YieldPacer.h>
#include <WindowHandle.h>
#include <cCommonDialog.h>
#include <cDialogError.h>
#include <LinkCursor.h>

#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFile>
#include <QFont>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPointer>
#include <QPushButton>
#include <QShowEvent>

#include <algorithm>
#include <array>
#include <limits>
#include <string_view>

using trovik::platform::CheckBox;
using trovik::platform::CommandButton;
using trovik::platform::LinkLabel;
using trovik::platform::PictureBox;

namespace {

// Builds the fixed-size window, turns its widgets' signals, file drags and closing into calls on
// handlers_, and carries out what the handlers ask for through the FormControls overrides. The
// constructor's order matters: the controls get their start settings, Form_Load runs, and only
// then are signals connected. Files dragged over a path box or over the window itself meet in the
// same drop code, which works in window coordinates. Text crosses to the handlers as UTF-16;
// viewOf only borrows its string, which must outlive the view, while textOf copies.
std::u16string_view viewOf(const QString& text)
{
    const QStringView view(text);
    return {view.utf16(), std::size_t(view.size())};
}

// The length is passed along because a view need not end in a null character.
QString textOf(std::u16string_view text)
{
    return QString::fromUtf16(text.data(), qsizetype(text.size()));
}

const QString kTitle = QString::fromStdString(trovik::rules::windowTitle());
const QString kWebAddressText = QString::fromStdString(trovik::rules::webLinkCaption());
const QString kMailAddressText = QString::fromStdString(trovik::rules::mailLinkCaption());

QString shellDirectory()
{
    return QString::fromUtf8(trovik::rules::kShellDirectory.data(), qsizetype(trovik::rules::kShellDirectory.size()));
}

constexpr int kClientWidth = 474;
constexpr int kClientHeight = 225;

// Coordinates are relative to the parent: a box at 10,20 in a frame at 98,6 appears at 108,26 in
// the window. The template parameter hides trovik::rules::Control in here, and returning the
// caller's own pointer type lets a control be made, named and placed in one assignment.
template <typename Control>
Control* place(Control* control, const char* name, int left, int top, int width, int height)
{
    control->setObjectName(QLatin1String(name));
    control->setGeometry(left, top, width, height);
    return control;
}

QLineEdit* makePathBox(QWidget* frame, const char* name)
{
    auto* box = place(new trovik::platform::TextBox(frame), name, 10, 20, 315, 23);
    // A plain QLineEdit stops at 32767 characters and would cut a longer text.
    box->setMaxLength(std::numeric_limits<int>::max()); // no limit of its own
    return box;
}

LinkLabel* makeLinkLabel(QWidget* window, const char* name, const QString& text, int left, int top)
{
    auto* label = new LinkLabel(text, window);
    label->setObjectName(QLatin1String(name));
    QFont font(QStringLiteral("Arial Narrow"));
    font.setPointSizeF(8.25);
    font.setWeight(QFont::Normal);
    font.setUnderline(true);
    label->setFont(font);
    QPalette palette = label->palette();
    // All three groups are set, so the link stays blue when the window is inactive or the label
    // disabled.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        palette.setColor(group, QPalette::WindowText, QColor(0, 0, 255));
    label->setPalette(palette);
    label->setCursor(trovik::loadLinkCursor());
    label->move(left, top);
    // Comes after the font is set, since the size is worked out from the text in that font.
    label->adjustSize();
    return label;
}

} // namespace

frmMain::frmMain(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    trovik::platform::useDialogFont(*this);
    createControls();
    Form_Load();
    connectHandlers();
    setAcceptDrops(true);
    trovik::platform::makeToolWindow(*this);
}

// No control is deleted by hand: each has this window or one of its frames as parent, and Qt
// deletes children with their parent.
frmMain::~frmMain() = default;

void frmMain::createControls()
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(kTitle);
    setWindowIcon(QIcon(QStringLiteral(":/trovik/trovik.ico")));
    setFixedSize(kClientWidth, kClientHeight);
    trovik::platform::setBackColor(*this, trovik::platform::kColorButtonFace);

    framePackage = place(new QGroupBox(QStringLiteral("Flash Package"), this), "framePackage", 98, 6, 367, 55);
    txtPackage = makePathBox(framePackage, "txtPackage");
    cmdPackage = place(new CommandButton(QStringLiteral("..."), framePackage), "cmdPackage", 332, 20, 25, 24);
    cmdPackage->setAccessibleName(QStringLiteral("Choose the flash package"));

    frameXBI = place(new QGroupBox(QStringLiteral("XBI destination file"), this), "frameXBI", 98, 68, 367, 71);
    txtXBI = makePathBox(frameXBI, "txtXBI");
    cmdXBI = place(new CommandButton(QStringLiteral("..."), frameXBI), "cmdXBI", 332, 20, 25, 24);
    cmdXBI->setAccessibleName(QStringLiteral("Choose the XBI file"));
    chkXBI = place(new CheckBox(QStringLiteral("enable writing XBI file"), frameXBI), "chkXBI", 10, 48, 143, 17);

    frameSWUP = place(new QGroupBox(QStringLiteral("SWUP destination file"), this), "frameSWUP", 98, 146, 367, 69);
    txtSWUP = makePathBox(frameSWUP, "txtSWUP");
    cmdSWUP = place(new CommandButton(QStringLiteral("..."), frameSWUP), "cmdSWUP", 332, 20, 25, 24);
    cmdSWUP->setAccessibleName(QStringLiteral("Choose the SWUP file"));
    chkSWUP = place(new CheckBox(QStringLiteral("enable writing SWUP file"), frameSWUP), "chkSWUP", 10, 46, 143, 17);

    cmdStart = place(new CommandButton(QStringLiteral("&Start"), this), "cmdStart", 8, 12, 81, 27);
    cmdQuit = place(new CommandButton(QStringLiteral("&Quit"), this), "cmdQuit", 8, 50, 81, 27);

    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setTextFormat(Qt::PlainText);
    Label1->setText(QStringLiteral("Please send me all new firmware versions."));
    Label1->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    Label1->setWordWrap(true);
    // The height grows with the wrapped text but never drops below 39: a needed height of 30 gives
    // 39, one of 52 gives 52. Text, font and word wrap must be settled before heightForWidth() is
    // asked.
    Label1->setGeometry(8, 84, 82, std::max(39, Label1->heightForWidth(82)));

    Label2 = makeLinkLabel(this, "Label2", kWebAddressText, 6, 122);
    Label2->setAccessibleName(QStringLiteral("Open the web page %1").arg(kWebAddressText));
    lblMail = makeLinkLabel(this, "lblMail", kMailAddressText, 3, 200);
    lblMail->setAccessibleName(QStringLiteral("Write a mail to %1").arg(kMailAddressText));

    // Covers y 154 to 202, while lblMail starts at y 200.
    picZindel = place(new PictureBox(this), "picZindel", 28, 154, 43, 49);
    picZindel->setPicture(QPixmap(QStringLiteral(":/trovik/busy.gif")));
    picZindel->setAccessibleName(QStringLiteral("Busy"));
    picZindel->raise(); // drawn over lblMail, whose top it overlaps

    // The holders' top of 233 lies below the client height of 225, so they are outside the
    // window's fixed area even before they are hidden.
    static constexpr int frameLefts[6] = {26, 73, 119, 166, 213, 259};
    for (int index = 0; index < 6; ++index) {
        auto* holder = new PictureBox(this);
        holder->setObjectName(QStringLiteral("picFrame(%1)").arg(index));
        holder->setAutoSize(true);
        holder->setGeometry(frameLefts[index], 233, 39, 43);
        holder->setPicture(QPixmap(QStringLiteral(":/trovik/frame%1.gif").arg(index)));
        // Only a store of frames: never seen, also when a manager enlarges the window anyway.
        holder->hide();
        // The same index is used for the resource, the object name and the array slot, so
        // showFrame(2) shows frame2.gif.
        picFrame[index] = holder;
    }

    // Start state of the switches: XBI on, SWUP off with its box and button greyed out.
    chkXBI->setValue(1);
    trovik::platform::setBackColor(*txtPackage, trovik::platform::kColorWindow);
    trovik::platform::setBackColor(*txtXBI, trovik::platform::kColorWindow);
    chkSWUP->setValue(0);
    trovik::platform::setBackColor(*txtSWUP, trovik::platform::kColorInactiveBorder);
    // Only the box and its button are switched off; the frame and chkSWUP stay enabled, or the
    // user could not turn SWUP on.
    txtSWUP->setEnabled(false);
    cmdSWUP->setEnabled(false);
    // Stays off until the handlers call setEnabled() with Control::cmdStart.
    cmdStart->setEnabled(false);

    // Only paths, buttons and switches take the keyboard; frames, labels and pictures do not.
    QWidget::setTabOrder(txtPackage, cmdPackage);
    // Each call puts its second widget right after its first, so the pairs must form one unbroken
    // chain in this order; a new control has to be linked in on both sides.
    QWidget::setTabOrder(cmdPackage, txtXBI);
    QWidget::setTabOrder(txtXBI, cmdXBI);
    QWidget::setTabOrder(cmdXBI, chkXBI);
    QWidget::setTabOrder(chkXBI, txtSWUP);
    QWidget::setTabOrder(txtSWUP, cmdSWUP);
    QWidget::setTabOrder(cmdSWUP, chkSWUP);
    QWidget::setTabOrder(chkSWUP, cmdStart);
    QWidget::setTabOrder(cmdStart, cmdQuit);
    // Takes effect once the window is active, which showEvent() asks for.
    txtPackage->setFocus();
}

void frmMain::connectHandlers()
{
    // Connected only after the controls hold their start settings, so setting them up runs
    // no handler; the load handler is the first.
    connect(cmdStart, &QPushButton::clicked, this, &frmMain::cmdStart_Click);
    connect(cmdQuit, &QPushButton::clicked, this, &frmMain::cmdQuit_Click);
    connect(chkXBI, &QCheckBox::clicked, this, &frmMain::chkXBI_Click);
    connect(chkSWUP, &QCheckBox::clicked, this, &frmMain::chkSWUP_Click);
    connect(txtPackage, &QLineEdit::textChanged, this, &frmMain::txtPackage_Change);
    connect(txtXBI, &QLineEdit::textChanged, this, &frmMain::txtXBI_Change);
    connect(txtSWUP, &QLineEdit::textChanged, this, &frmMain::txtSWUP_Change);
    connect(cmdPackage, &QPushButton::clicked, this, &frmMain::cmdPackage_Click);
    connect(cmdXBI, &QPushButton::clicked, this, &frmMain::cmdXBI_Click);
    connect(cmdSWUP, &QPushButton::clicked, this, &frmMain::cmdSWUP_Click);
    connect(Label2, &LinkLabel::clicked, this, &frmMain::Label2_Click);
    connect(lblMail, &LinkLabel::clicked, this, &frmMain::lblMail_Click);
    for (QLineEdit* box : {txtPackage, txtXBI, txtSWUP})
        box->installEventFilter(this);
}

void frmMain::Form_Load()
{
    SetStart();
}

void frmMain::SetStart()
{
    const QString package = txtPackage->text();
    const QString xbi = txtXBI->text();
    const QString swup = txtSWUP->text();
    cmdStart->setEnabled(trovik::rules::startEnabled(
        {viewOf(package), viewOf(xbi), viewOf(swup), chkXBI->value(), chkSWUP->value()}));
}

void frmMain::applyOutputSwitch(const CheckBox& sw, QLineEdit& pathBox, QPushButton& chooser)
{
    const trovik::rules::OutputControls controls = trovik::rules::outputControlsFor(sw.value());
    if (controls != trovik::rules::OutputControls::Unchanged) {
        const bool enabled = controls == trovik::rules::OutputControls::Enabled;
        trovik::platform::setBackColor(pathBox,
            enabled ? trovik::platform::kColorWindow : trovik::platform::kColorInactiveBorder);
        pathBox.setEnabled(enabled);
        chooser.setEnabled(enabled);
    }
    SetStart();
}

void frmMain::chkXBI_Click()
{
    applyOutputSwitch(*chkXBI, *txtXBI, *cmdXBI);
}

void frmMain::chkSWUP_Click()
{
    applyOutputSwitch(*chkSWUP, *txtSWUP, *cmdSWUP);
}

void frmMain::txtPackage_Change()
{
    SetStart();
}

void frmMain::txtXBI_Change()
{
    SetStart();
}

void frmMain::txtSWUP_Change()
{
    SetStart();
}

namespace {

using trovik::dialogs::cCommonDialog;
using trovik::dialogs::cDialogError;

} // namespace

void frmMain::choosePath(const trovik::rules::ChooserSettings& settings, PathWriter writeBack)
{
    try {
        cCommonDialog dialog;
        trovik::rules::setUpChooser(dialog, settings, trovik::platform::handleOf(this));
        dialog.ShowOpen();
        (this->*writeBack)(QString::fromStdU16String(dialog.Filename()));
        SetStart();
    } catch (const cDialogError& error) {
        if (trovik::rules::tellsChooserError(error.Number()))
            trovik::platform::MsgBox(QString::fromStdU16String(trovik::rules::chooserErrorMessage(error.Description())),
                trovik::rules::kMessageStyle, this);
    }
}

void frmMain::writePackagePath(const QString& path)
{
    txtPackage->setText(path);
    // The XBI path sits beside the package, also while XBI is switched off; derived from the
    // path's bytes as the run will open them.
    const std::string xbi = trovik::rules::xbiPathForPackage(QFile::encodeName(txtPackage->text()).toStdString());
    txtXBI->setText(QFile::decodeName(QByteArray::fromStdString(xbi)));
}

void frmMain::writeXbiPath(const QString& path)
{
    txtXBI->setText(path);
}

void frmMain::writeSwupPath(const QString& path)
{
    txtSWUP->setText(path);
    const QString swup = txtSWUP->text();
    const QString package = txtPackage->text();
    const std::u16string kept = trovik::rules::swupPathFor(viewOf(swup), viewOf(package));
    if (viewOf(swup) != kept)
        txtSWUP->setText(textOf(kept));
}

void frmMain::cmdPackage_Click()
{
    choosePath(trovik::rules::kPackageChooser, &frmMain::writePackagePath);
}

void frmMain::cmdXBI_Click()
{
    choosePath(trovik::rules::kXbiChooser, &frmMain::writeXbiPath);
}

void frmMain::cmdSWUP_Click()
{
    choosePath(trovik::rules::kSwupChooser, &frmMain::writeSwupPath);
}

// A dropped file goes where a chooser would have put it: on the package box or anywhere
// outside the two output frames it is the package, on an output box that output. Anything
// else dropped on the window, or on a control that is disabled (all of them during a run),
// is refused and changes nothing.
frmMain::PathWriter frmMain::dropTarget(const QPoint& position) const
{
    const QWidget* at = childAt(position);
    if (!at)
        at = this;
    if (!at->isEnabled())
        return nullptr;
    if (at == txtXBI)
        return &frmMain::writeXbiPath;
    if (at == txtSWUP)
        return &frmMain::writeSwupPath;
    for (const QWidget* outputFrame : {frameXBI, frameSWUP})
        if (at == outputFrame || outputFrame->isAncestorOf(at))
            return nullptr;
    return txtPackage->isEnabled() ? &frmMain::writePackagePath : nullptr;
}

// Answers the event either way. Both a willing target and a local file are needed; otherwise the
// event is ignored and the source sees a refusal.
bool frmMain::acceptFileDrag(QDropEvent& event) const
{
    if (!dropTarget(event.position().toPoint())
        || !trovik::platform::droppedLocalFile(*event.mimeData(), event.possibleActions())) {
        event.ignore();
        return false;
    }
    event.setDropAction(trovik::platform::fileDropAction(event.possibleActions()));
    event.accept();
    return true;
}

void frmMain::dragEnterEvent(QDragEnterEvent* event)
{
    acceptFileDrag(*event);
}

void frmMain::dragMoveEvent(QDragMoveEvent* event)
{
    // Asked again at each move, since the target changes with the pointer.
    acceptFileDrag(*event);
}

void frmMain::dropEvent(QDropEvent* event)
{
    if (!acceptFileDrag(*event))
        return;
    const PathWriter writeBack = dropTarget(event->position().toPoint());
    (this->*writeBack)(*trovik::platform::droppedLocalFile(*event->mimeData(), event->possibleActions()));
    SetStart();
}

bool frmMain::eventFilter(QObject* watched, QEvent* event)
{
    // Files dragged over a path box are the window's to take, in the window's coordinates:
    // the box itself would only insert them as text, and Qt hands a box's refused drop to
    // nobody else.
    const QEvent::Type type = event->type();
    if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop)
        return QWidget::eventFilter(watched, event);
    auto* box = static_cast<QWidget*>(watched);
    auto* drag = static_cast<QDropEvent*>(event);
    if (!trovik::platform::carriesUrls(*drag->mimeData()))
        return false; // text, which the box inserts as usual
    const QPointF position = box->mapTo(this, drag->position());
    if (type == QEvent::Drop) {
        QDropEvent mapped(position, drag->possibleActions(), drag->mimeData(), drag->buttons(), drag->modifiers());
        dropEvent(&mapped);
        drag->setDropAction(mapped.dropAction());
        drag->setAccepted(mapped.isAccepted());
    } else {
        QDragMoveEvent mapped(position.toPoint(), drag->possibleActions(), drag->mimeData(), drag->buttons(),
            drag->modifiers());
        acceptFileDrag(mapped);
        drag->setDropAction(mapped.dropAction());
        drag->setAccepted(mapped.isAccepted());
    }
    return true;
}

void frmMain::setRunControlsEnabled(bool enabled)
{
    cmdStart->setEnabled(enabled);
    framePackage->setEnabled(enabled);
    frameXBI->setEnabled(enabled);
    frameSWUP->setEnabled(enabled);
    picZindel->setBusy(!enabled);
}

// The window's side of a run's steps: a paced yield, the end of the program, the animation.
class frmMain::RunSteps final : public trovik::rules::RunHost {
public:
    explicit RunSteps(frmMain& window) : window_(window) {}
    void yieldToEvents() override { pacer_.step(); }
    bool ending() const override { return window_.programEnd_.ending(); }
    void SwapPic() override { window_.SwapPic(); }

private:
    frmMain& window_;
    trovik::platform::YieldPacer pacer_;
};

void frmMain::cmdStart_Click()
{
    // Disabling the frames moves the focus away, often to Quit, where a Space would end the
    // program; it goes back where it was when the run ends.
    const QPointer<QWidget> focusBefore = focusWidget();
    setRunControlsEnabled(false);

    const trovik::RunRequest request = trovik::rules::runRequestFor(chkXBI->value(), chkSWUP->value(),
        QFile::encodeName(txtPackage->text()).toStdString(), QFile::encodeName(txtXBI->text()).toStdString(),
        QFile::encodeName(txtSWUP->text()).toStdString());
    RunSteps steps(*this);
    const trovik::RunOutcome outcome = trovik::rules::runFromWindow(request, steps);

    const bool ending = programEnd_.ending(); // see ProgramEnd for what a run does then
    const std::string message = trovik::rules::outcomeMessage(outcome, ending);
    if (!message.empty())
        trovik::platform::MsgBox(QFile::decodeName(QByteArray::fromStdString(message)), trovik::rules::kMessageStyle, this);

    setRunControlsEnabled(true);
    if (!ending && focusBefore && focusBefore->isEnabled())
        focusBefore->setFocus(Qt::OtherFocusReason);
}

namespace {

// Shared texts, so a step allocates nothing.
const std::array<QString, FrameCounter::kFrameCount> frameTags = [] {
    std::array<QString, FrameCounter::kFrameCount> tags;
    for (int frame = 0; frame < FrameCounter::kFrameCount; ++frame)
        tags[frame] = textOf(trovik::rules::frameTag(frame));
    return tags;
}();

} // namespace

void frmMain::SwapPic()
{
    const int frame = FrameCounter::next(picZindel->tag());
    picZindel->setTag(frameTags[frame]);
    picZindel->setPicture(picFrame[frame]->picture());
}

void frmMain::cmdQuit_Click()
{
    programEnd_.end(*this);
}

void frmMain::closeEvent(QCloseEvent* event)
{
    // The only window: closing it ends the program, also in the middle of a run.
    event->accept();
    programEnd_.end(*this);
}

// A spontaneous show, such as the window system restoring a minimised window, does not ask for
// activation. The call is queued so that it runs after showing has finished.
void frmMain::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Window managers give a new window the focus only when asked; once the window is up,
    // the first key typed reaches the package box.
    if (!event->spontaneous())
        QMetaObject::invokeMethod(this, [this] { trovik::platform::activate(*this); }, Qt::QueuedConnection);
}

// A link that cannot be opened shows nothing and changes nothing, so the results are dropped.
void frmMain::Label2_Click()
{
    Internet_URL(QString::fromStdString(trovik::rules::webAddress()));
}

void frmMain::lblMail_Click()
{
    Internet_email(QString::fromStdString(trovik::rules::mailAddress()));
}

std::int32_t frmMain::Internet_URL(const QString& address)
{
    return trovik::platform::ShellExecuteA(nullptr, QString(), address, QString(), shellDirectory(),
        trovik::platform::kSwShowNormal);
}

std::int32_t frmMain::Internet_email(const QString& address)
{
    return trovik::platform::ShellExecuteA(nullptr, QString(),
        QString::fromStdString(trovik::rules::mailtoFor(address.toStdString())), QString(), shellDirectory(),
        trovik::platform::kSwShowNormal);
}
