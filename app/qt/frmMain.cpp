// SPDX-License-Identifier: GPL-3.0-or-later
#include "frmMain.h"

#include "ProgramEnd.h"

#include <FrameRule.h>
#include <WindowRules.h>

#include <CheckBox.h>
#include <CommandButton.h>
#include <DialogFont.h>
#include <EventLoop.h>
#include <FileDrop.h>
#include <LinkLabel.h>
#include <PictureBox.h>
#include <SystemColor.h>
#include <TextBox.h>
#include <ToolWindow.h>
#include <WindowHandle.h>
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
using trovik::rules::Control;
using trovik::rules::DropPlace;
using trovik::rules::PathBox;
using trovik::rules::Switch;

namespace {

std::u16string_view viewOf(const QString& text)
{
    const QStringView view(text);
    return {view.utf16(), std::size_t(view.size())};
}

QString textOf(std::u16string_view text)
{
    return QString::fromUtf16(text.data(), qsizetype(text.size()));
}

const QString kTitle = QString::fromStdString(trovik::rules::windowTitle());
const QString kWebAddressText = QString::fromStdString(trovik::rules::webLinkCaption());
const QString kMailAddressText = QString::fromStdString(trovik::rules::mailLinkCaption());

// The busy picture's tags, shared, so a step allocates nothing.
const std::array<QString, trovik::rules::kFrameCount> frameTags = [] {
    std::array<QString, trovik::rules::kFrameCount> tags;
    for (int frame = 0; frame < trovik::rules::kFrameCount; ++frame)
        tags[frame] = textOf(trovik::rules::frameTag(frame));
    return tags;
}();

constexpr int kClientWidth = 474;
constexpr int kClientHeight = 225;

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
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        palette.setColor(group, QPalette::WindowText, QColor(0, 0, 255));
    label->setPalette(palette);
    label->setCursor(trovik::loadLinkCursor());
    label->move(left, top);
    label->adjustSize();
    return label;
}

} // namespace

frmMain::frmMain(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    trovik::platform::useDialogFont(*this);
    createControls();
    handlers_.Form_Load();
    connectHandlers();
    setAcceptDrops(true);
    trovik::platform::makeToolWindow(*this);
}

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
    Label1->setGeometry(8, 84, 82, std::max(39, Label1->heightForWidth(82)));

    Label2 = makeLinkLabel(this, "Label2", kWebAddressText, 6, 122);
    Label2->setAccessibleName(QStringLiteral("Open the web page %1").arg(kWebAddressText));
    lblMail = makeLinkLabel(this, "lblMail", kMailAddressText, 3, 200);
    lblMail->setAccessibleName(QStringLiteral("Write a mail to %1").arg(kMailAddressText));

    picZindel = place(new PictureBox(this), "picZindel", 28, 154, 43, 49);
    picZindel->setPicture(QPixmap(QStringLiteral(":/trovik/busy.gif")));
    picZindel->setAccessibleName(QStringLiteral("Busy"));
    picZindel->raise(); // drawn over lblMail, whose top it overlaps

    static constexpr int frameLefts[6] = {26, 73, 119, 166, 213, 259};
    for (int index = 0; index < 6; ++index) {
        auto* holder = new PictureBox(this);
        holder->setObjectName(QStringLiteral("picFrame(%1)").arg(index));
        holder->setAutoSize(true);
        holder->setGeometry(frameLefts[index], 233, 39, 43);
        holder->setPicture(QPixmap(QStringLiteral(":/trovik/frame%1.gif").arg(index)));
        // Only a store of frames: never seen, also when a manager enlarges the window anyway.
        holder->hide();
        picFrame[index] = holder;
    }

    // Start state of the switches: XBI on, SWUP off with its box and button greyed out.
    chkXBI->setValue(1);
    trovik::platform::setBackColor(*txtPackage, trovik::platform::kColorWindow);
    trovik::platform::setBackColor(*txtXBI, trovik::platform::kColorWindow);
    chkSWUP->setValue(0);
    trovik::platform::setBackColor(*txtSWUP, trovik::platform::kColorInactiveBorder);
    txtSWUP->setEnabled(false);
    cmdSWUP->setEnabled(false);
    cmdStart->setEnabled(false);

    // Only paths, buttons and switches take the keyboard; frames, labels and pictures do not.
    QWidget::setTabOrder(txtPackage, cmdPackage);
    QWidget::setTabOrder(cmdPackage, txtXBI);
    QWidget::setTabOrder(txtXBI, cmdXBI);
    QWidget::setTabOrder(cmdXBI, chkXBI);
    QWidget::setTabOrder(chkXBI, txtSWUP);
    QWidget::setTabOrder(txtSWUP, cmdSWUP);
    QWidget::setTabOrder(cmdSWUP, chkSWUP);
    QWidget::setTabOrder(chkSWUP, cmdStart);
    QWidget::setTabOrder(cmdStart, cmdQuit);
    txtPackage->setFocus();
}

void frmMain::connectHandlers()
{
    // Connected only after the controls hold their start settings, so setting them up runs
    // no handler; the load handler is the first.
    using trovik::rules::FormHandlers;
    const auto route = [this](auto* control, auto signal, void (FormHandlers::*handler)()) {
        connect(control, signal, this, [this, handler] { (handlers_.*handler)(); });
    };
    route(cmdStart, &QPushButton::clicked, &FormHandlers::cmdStart_Click);
    route(cmdQuit, &QPushButton::clicked, &FormHandlers::cmdQuit_Click);
    route(chkXBI, &QCheckBox::clicked, &FormHandlers::chkXBI_Click);
    route(chkSWUP, &QCheckBox::clicked, &FormHandlers::chkSWUP_Click);
    route(txtPackage, &QLineEdit::textChanged, &FormHandlers::txtPackage_Change);
    route(txtXBI, &QLineEdit::textChanged, &FormHandlers::txtXBI_Change);
    route(txtSWUP, &QLineEdit::textChanged, &FormHandlers::txtSWUP_Change);
    route(cmdPackage, &QPushButton::clicked, &FormHandlers::cmdPackage_Click);
    route(cmdXBI, &QPushButton::clicked, &FormHandlers::cmdXBI_Click);
    route(cmdSWUP, &QPushButton::clicked, &FormHandlers::cmdSWUP_Click);
    route(Label2, &LinkLabel::clicked, &FormHandlers::Label2_Click);
    route(lblMail, &LinkLabel::clicked, &FormHandlers::lblMail_Click);
    for (QLineEdit* box : {txtPackage, txtXBI, txtSWUP})
        box->installEventFilter(this);
}

QLineEdit* frmMain::pathBox(PathBox box) const
{
    switch (box) {
    case PathBox::txtPackage: return txtPackage;
    case PathBox::txtXBI: return txtXBI;
    case PathBox::txtSWUP: return txtSWUP;
    }
    return txtPackage;
}

std::u16string frmMain::text(PathBox box) const
{
    return pathBox(box)->text().toStdU16String();
}

void frmMain::setText(PathBox box, std::u16string_view text)
{
    pathBox(box)->setText(textOf(text));
}

int frmMain::value(Switch sw) const
{
    return (sw == Switch::chkXBI ? chkXBI : chkSWUP)->value();
}

void frmMain::setEnabled(Control control, bool enabled)
{
    QWidget* widget = nullptr;
    switch (control) {
    case Control::framePackage: widget = framePackage; break;
    case Control::frameXBI: widget = frameXBI; break;
    case Control::frameSWUP: widget = frameSWUP; break;
    case Control::txtXBI: widget = txtXBI; break;
    case Control::txtSWUP: widget = txtSWUP; break;
    case Control::cmdXBI: widget = cmdXBI; break;
    case Control::cmdSWUP: widget = cmdSWUP; break;
    case Control::cmdStart: widget = cmdStart; break;
    }
    widget->setEnabled(enabled);
}

void frmMain::setBackColor(PathBox box, int systemColor)
{
    trovik::platform::setBackColor(*pathBox(box), 0x80000000u | quint32(systemColor));
}

std::u16string frmMain::tag() const
{
    return picZindel->tag().toStdU16String();
}

void frmMain::setTag(std::u16string_view tag)
{
    for (const QString& frameTag : frameTags) {
        if (viewOf(frameTag) == tag) {
            picZindel->setTag(frameTag);
            return;
        }
    }
    picZindel->setTag(textOf(tag));
}

void frmMain::showFrame(int index)
{
    picZindel->setPicture(picFrame[index]->picture());
}

void frmMain::showBusy(bool busy)
{
    picZindel->setBusy(busy);
}

std::int32_t frmMain::handle() const
{
    return trovik::platform::handleOf(const_cast<frmMain*>(this));
}

std::string frmMain::fileName(std::u16string_view path) const
{
    return QFile::encodeName(textOf(path)).toStdString();
}

std::u16string frmMain::shownName(std::string_view fileName) const
{
    return QFile::decodeName(QByteArray(fileName.data(), qsizetype(fileName.size()))).toStdU16String();
}

void frmMain::rememberFocus()
{
    focusBefore_ = focusWidget();
}

void frmMain::restoreFocus()
{
    if (focusBefore_ && focusBefore_->isEnabled())
        focusBefore_->setFocus(Qt::OtherFocusReason);
}

void frmMain::yieldToEvents()
{
    trovik::platform::yieldToEvents();
}

void frmMain::endProgram()
{
    programEnd_.end(*this);
}

bool frmMain::ending() const
{
    return programEnd_.ending();
}

// Where a dropped file goes, by what lies under the drop point (see FormHandlers::dropTarget).
std::optional<PathBox> frmMain::dropTarget(const QPoint& position) const
{
    const QWidget* at = childAt(position);
    if (!at)
        at = this;
    DropPlace place = DropPlace::Elsewhere;
    if (at == txtPackage)
        place = DropPlace::txtPackage;
    else if (at == txtXBI)
        place = DropPlace::txtXBI;
    else if (at == txtSWUP)
        place = DropPlace::txtSWUP;
    else if (at == frameXBI || frameXBI->isAncestorOf(at))
        place = DropPlace::frameXBI;
    else if (at == frameSWUP || frameSWUP->isAncestorOf(at))
        place = DropPlace::frameSWUP;
    return handlers_.dropTarget(place, at->isEnabled());
}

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
    acceptFileDrag(*event);
}

void frmMain::dropEvent(QDropEvent* event)
{
    if (!acceptFileDrag(*event))
        return;
    const PathBox target = *dropTarget(event->position().toPoint());
    const QString path = *trovik::platform::droppedLocalFile(*event->mimeData(), event->possibleActions());
    handlers_.dropFile(target, viewOf(path));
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

void frmMain::closeEvent(QCloseEvent* event)
{
    event->accept();
    handlers_.Form_Close();
}

void frmMain::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Window managers give a new window the focus only when asked; once the window is up,
    // the first key typed reaches the package box.
    if (!event->spontaneous())
        QMetaObject::invokeMethod(this, [this] { trovik::platform::activate(*this); }, Qt::QueuedConnection);
}
