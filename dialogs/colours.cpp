/*
 * Two colours, text and background, are tried out on a preview and passed on to the main window
 * and the settings. The preview keeps them in its own widgets: a label's text colour and the
 * central widget's background. In the main window both are held as text colours, of FC and FBC. A
 * chooser pick changes the main window at once only while the check box is ticked and is stored by
 * the closing button, whereas a preset is stored and applied straight away.
 */
#include "dialogs/colours.h"

#include <QCloseEvent>
#include <QMenuBar>
#include <QPalette>
#include <cmath>
#include <optional>

#include "meter/main_window.h"
#include "platform/controls.h"
#include "platform/instances.h"
#include "platform/log.h"
#include "platform/services.h"
#include "settings/number_text.h"
#include "settings/settings_store.h"

namespace {

namespace keys = lt::keys;

// A stored colour: a whole number that fits 0x00BBGGRR, else nothing.
std::optional<std::uint32_t> StoredColour(const lt::Setting& colour) {
    const QString text = lt::SettingsStore::Get(colour);
    const std::optional<double> n = lt::Parse(text);
    // The floor test also refuses NaN, which equals nothing, and the upper bound refuses infinity,
    // so the cast below always has a value it can hold. "255.5" fails against its floor of 255,
    // and 16777216 is one past 0xFFFFFF.
    if (!n || *n != std::floor(*n) || *n < 0 || *n > 0xFFFFFF) {
        qCInfo(lcDialogs) << "colour" << lt::ToQString(colour.key) << "holds" << text
                          << ", not a colour; ignored";
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(*n);
}

// The way back from StoredColour: the number goes through a double, which holds a 24-bit colour
// exactly.
QString ColourText(std::uint32_t ref) {
    return lt::Text(static_cast<double>(ref));
}

Form1& MainWindow() {
    return lt::Instances::The().Get<Form1>();
}

}  // namespace

colours::colours() {
    setupUi(this);
    lt::PressOnEnter(this, Command4);
    // A tool window without a close button, kept off the taskbar.
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFixedSize(size());
    // The menu bar stays in the window, also under desktops with a global menu.
    menubar->setNativeMenuBar(false);
    // The check box keeps its own face; only the preview area takes the background.
    QPalette face = Check1->palette();
    // Setting the colour to its own value is not idle: it marks the role as set in this palette,
    // so the box stops inheriting the background given to the central widget.
    face.setColor(QPalette::Window, face.color(QPalette::Window));
    Check1->setPalette(face);
    Check1->setAutoFillBackground(true);

    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
    connect(Command3, &QPushButton::clicked, this, [this] { Command3_Click(); });
    connect(Command4, &QPushButton::clicked, this, [this] { Command4_Click(); });
    connect(mnu_def, &QAction::triggered, this, [this] { mnu_def_Click(); });
    connect(mnu_vyr, &QAction::triggered, this, [this] { mnu_vyr_Click(); });
    connect(mnu_wht_on_blue, &QAction::triggered, this, [this] { mnu_wht_on_blue_Click(); });
    connect(mnu_winter, &QAction::triggered, this, [this] { mnu_winter_Click(); });
    connect(mnu_midnight, &QAction::triggered, this, [this] { mnu_midnight_Click(); });
    connect(opt_org_on_black, &QAction::triggered, this, [this] { opt_org_on_black_Click(); });
    connect(mnu_boff, &QAction::triggered, this, [this] { mnu_boff_Click(); });
    connect(mnu_evil, &QAction::triggered, this, [this] { mnu_evil_Click(); });
}

colours::~colours() = default;

std::uint32_t colours::PreviewTextColour() const {
    return lt::TextColour(Label1);
}
std::uint32_t colours::PreviewBackColour() const {
    return lt::BackColour(centralwidget);
}
void colours::SetPreviewText(std::uint32_t ref) {
    lt::SetTextColour(Label1, ref);
}
void colours::SetPreviewBack(std::uint32_t ref) {
    lt::SetBackColour(centralwidget, ref);
}

void colours::Form_Load() {
    // A missing or unreadable "Auto" leaves the box clear.
    const std::optional<double> autoTest = lt::Parse(lt::SettingsStore::Get(keys::kAuto));
    const bool known = autoTest && (*autoTest == 0 || *autoTest == 1 || *autoTest == 2);
    lt::SetCheckValue(Check1, known ? static_cast<int>(*autoTest) : 0);

    // The preview starts from what the main window shows now, not from the settings.
    // chooserColour_ is left alone, so the first chooser still opens at black.
    const Form1& main = MainWindow();
    SetPreviewText(lt::TextColour(main.FC));
    SetPreviewBack(lt::TextColour(main.FBC));
}

void colours::Command1_Click() {
    // Cancel keeps the colour as it was.
    const std::optional<std::uint32_t> picked = lt::ChooseColour(chooserColour_, this);
    if (!picked) return;
    // Both choosers share this value: after a text colour is picked here, the background chooser
    // opens at that same colour.
    chooserColour_ = *picked;
    SetPreviewText(*picked);
    // Only the ticked state, 1, applies the pick at once; the third state, 2, counts as off.
    // Nothing is stored until Command4_Click.
    if (lt::CheckValue(Check1) == 1) lt::SetTextColour(MainWindow().FC, *picked);
}

void colours::Command3_Click() {
    const std::optional<std::uint32_t> picked = lt::ChooseColour(chooserColour_, this);
    if (!picked) return;
    chooserColour_ = *picked;
    SetPreviewBack(*picked);
    if (lt::CheckValue(Check1) == 1) lt::SetTextColour(MainWindow().FBC, *picked);
}

void colours::Command4_Click() {
    Form1& main = MainWindow();
    // The main window takes the preview first, because the saves below read the colours back from
    // it.
    lt::SetTextColour(main.FC, PreviewTextColour());
    lt::SetTextColour(main.FBC, PreviewBackColour());
    lt::SettingsStore::Save(keys::kFC, ColourText(lt::TextColour(main.FC)));
    lt::SettingsStore::Save(keys::kFBC, ColourText(lt::TextColour(main.FBC)));
    lt::SettingsStore::Save(keys::kAuto, QString::number(lt::CheckValue(Check1)));
    // The first-run notice stops the main window's timers; the session clock stays
    // with the connection watcher.
    for (lt::Timer* t : {&main.Timer2, &main.Timer3, &main.Timer4})
        if (!t->Enabled()) t->SetEnabled(true);
    lt::Instances::The().Unload<colours>();
}

// Applies whatever the check box says, and leaves both the box's stored state and the chooser's
// starting colour untouched.
void colours::Preset(const QString& textColour, const QString& backColour) {
    lt::SettingsStore::Save(keys::kFC, textColour);
    lt::SettingsStore::Save(keys::kFBC, backColour);
    // What was stored is what shows; an unreadable value keeps the preview as it was.
    if (const auto fc = StoredColour(keys::kFC)) SetPreviewText(*fc);
    if (const auto fbc = StoredColour(keys::kFBC)) SetPreviewBack(*fbc);
    Form1& main = MainWindow();
    // Taken from the preview rather than the arguments, so a colour that could not be read back
    // leaves the main window matching what is shown here.
    lt::SetTextColour(main.FC, PreviewTextColour());
    lt::SetTextColour(main.FBC, PreviewBackColour());
}

// The presets are decimal texts of 0x00BBGGRR: 986895 is 0x0F0F0F, nearly black, and 12632256 is
// 0xC0C0C0, light grey.
void colours::mnu_def_Click() {
    Preset("986895", "12632256");
}
void colours::mnu_vyr_Click() {
    Preset("255", "65535");
}
// Blue is the high byte: 16744448 is 0xFF8000, so blue 255, green 128 and red 0, under white text.
void colours::mnu_wht_on_blue_Click() {
    Preset("16777215", "16744448");
}
void colours::mnu_winter_Click() {
    Preset("255", "16777215");
}
void colours::mnu_midnight_Click() {
    Preset("65280", "8388608");
}
// 33023 is 0x0080FF, which is red 255 and green 128, an orange; read as RRGGBB it would be a blue.
void colours::opt_org_on_black_Click() {
    Preset("33023", "0");
}
void colours::mnu_boff_Click() {
    Preset("4194432", "8421440");
}
void colours::mnu_evil_Click() {
    Preset("255", "0");
}

void colours::closeEvent(QCloseEvent* event) {
    // "Save and Exit" is the only way out.
    event->ignore();
}
