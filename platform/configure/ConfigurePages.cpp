/*
 * Builds the tabs for one device and moves their data through two client callbacks: m_cfg reads
 * blocks, and Ui carries writes, preview, upgrade, analysis and login requests. Refresh is the
 * entry point after a device change; it reads the summary, derives the channel count, fills both
 * channel boxes and loads the first channel's name. Buttons then act on the index chosen in those
 * boxes. m_previewing links the preview and analysis tabs, since rules are sent only while a
 * preview runs. Texts come from SetLanguage, which finds some buttons by object name.
 */
#include "configure/ConfigurePages.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTextCodec>
#include <QVBoxLayout>

#include <cstring>
#include <vector>

#include "adapters/common/ZelkConfig.h"

namespace {

// strnlen stops at n, so a field filled to its last byte without a terminator is not read past its
// end.
QString Text(const char* s, size_t n) { return QString::fromUtf8(s, static_cast<int>(strnlen(s, n))); }

}  // namespace

// The order of the addTab calls must match the table in SetLanguage, which names tabs by index.
// Object names such as cfgUpgrade are looked up there too, so renaming one here makes its
// findChild return null.
ConfigurePages::ConfigurePages(QWidget* host) : QWidget(host)
{
    setObjectName(QStringLiteral("ConfigurePages"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_labAddress = new QLabel(this);
    m_labAddress->setObjectName(QStringLiteral("cfgAddress"));
    outer->addWidget(m_labAddress);
    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("cfgTabs"));
    outer->addWidget(m_tabs, 1);

    m_labSummary = new QLabel(m_tabs);
    m_labSummary->setObjectName(QStringLiteral("cfgSummary"));
    m_labSummary->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    m_tabs->addTab(m_labSummary, QString());

    m_labInfo = new QLabel(m_tabs);
    m_labInfo->setObjectName(QStringLiteral("cfgInfo"));
    m_labInfo->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    m_tabs->addTab(m_labInfo, QString());

    auto* channels = new QWidget(m_tabs);
    auto* form = new QFormLayout(channels);
    m_cmbChannel = new QComboBox(channels);
    m_cmbChannel->setObjectName(QStringLiteral("cfgChannel"));
    m_lineName = new QLineEdit(channels);
    m_lineName->setObjectName(QStringLiteral("cfgChannelName"));
    m_btnSave = new QPushButton(channels);
    m_btnSave->setObjectName(QStringLiteral("cfgSave"));
    m_labChannelResult = new QLabel(channels);
    m_labChannelResult->setObjectName(QStringLiteral("cfgChannelResult"));
    form->addRow(QStringLiteral("#"), m_cmbChannel);
    form->addRow(QStringLiteral("Aa"), m_lineName);
    form->addRow(m_btnSave, m_labChannelResult);
    m_tabs->addTab(channels, QString());
    // activated fires on a user's choice only, so filling the box in Refresh starts no reads.
    connect(m_cmbChannel, QOverload<int>::of(&QComboBox::activated), this, [this](int i) { ReadChannel(i); });
    // The index is the zero-based channel number; an empty box gives -1, which WriteChannelName
    // rejects.
    connect(m_btnSave, &QPushButton::clicked, this,
            [this] { WriteChannelName(m_cmbChannel->currentIndex(), m_lineName->text()); });

    auto* preview = new QWidget(m_tabs);
    auto* pv = new QVBoxLayout(preview);
    auto* pvRow = new QHBoxLayout;
    m_cmbPreview = new QComboBox(preview);
    m_cmbPreview->setObjectName(QStringLiteral("cfgPreviewChannel"));
    m_cmbPreview->setMinimumWidth(60);
    auto* start = new QPushButton(QStringLiteral("\u25B6"), preview);
    start->setObjectName(QStringLiteral("cfgPreviewStart"));
    auto* stop = new QPushButton(QStringLiteral("\u25A0"), preview);
    stop->setObjectName(QStringLiteral("cfgPreviewStop"));
    pvRow->addWidget(m_cmbPreview);
    pvRow->addWidget(start);
    pvRow->addWidget(stop);
    pvRow->addStretch();
    pv->addLayout(pvRow);
    m_previewSurface = new QWidget(preview);
    m_previewSurface->setObjectName(QStringLiteral("cfgPreviewSurface"));
    // The client receives this widget to show video in; the attribute gives it a native window of
    // its own.
    m_previewSurface->setAttribute(Qt::WA_NativeWindow);
    m_previewSurface->setMinimumSize(320, 180);
    m_previewSurface->setStyleSheet(QStringLiteral("background:black"));
    pv->addWidget(m_previewSurface, 1);
    m_tabs->addTab(preview, QString());
    connect(start, &QPushButton::clicked, this, [this] { StartPreview(m_cmbPreview->currentIndex()); });
    connect(stop, &QPushButton::clicked, this, &ConfigurePages::StopPreview);

    // Video analysis drawn over the preview: one default rule of each kind.
    auto* analysis = new QWidget(m_tabs);
    auto* av = new QVBoxLayout(analysis);
    const char* names[3] = {"cfgAnalysisArea", "cfgAnalysisLine", "cfgAnalysisHum"};
    // Buttons 0, 1 and 2 send events 171, 172 and 173; i is captured by value because the loop is
    // over when a click comes.
    for (int i = 0; i < 3; ++i) {
        auto* b = new QPushButton(analysis);
        b->setObjectName(QLatin1String(names[i]));
        av->addWidget(b);
        connect(b, &QPushButton::clicked, this, [this, i] { SendAnalysis(171 + i); });
    }
    m_labAnalysis = new QLabel(analysis);
    m_labAnalysis->setObjectName(QStringLiteral("cfgAnalysisResult"));
    av->addWidget(m_labAnalysis);
    av->addStretch();
    m_tabs->addTab(analysis, QString());

    auto* upgrade = new QWidget(m_tabs);
    auto* up = new QVBoxLayout(upgrade);
    m_lineFirmware = new QLineEdit(upgrade);
    m_lineFirmware->setObjectName(QStringLiteral("cfgFirmware"));
    auto* run = new QPushButton(upgrade);
    run->setObjectName(QStringLiteral("cfgUpgrade"));
    m_progress = new QProgressBar(upgrade);
    m_progress->setObjectName(QStringLiteral("cfgProgress"));
    up->addWidget(m_lineFirmware);
    up->addWidget(run);
    up->addWidget(m_progress);
    up->addStretch();
    m_tabs->addTab(upgrade, QString());
    // The path travels as a bare pointer inside an integer, so its bytes live in a member: they
    // outlast this handler and stay valid until the next click replaces them.
    connect(run, &QPushButton::clicked, this, [this] {
        m_upgradePath = m_lineFirmware->text().toUtf8();
        m_progress->setValue(0);
        Ui(152, 0, nullptr, reinterpret_cast<intptr_t>(m_upgradePath.constData()));
    });

    auto* maint = new QWidget(m_tabs);
    auto* mv = new QVBoxLayout(maint);
    auto* relogin = new QPushButton(maint);
    relogin->setObjectName(QStringLiteral("cfgRelogin"));
    mv->addWidget(relogin);
    mv->addStretch();
    m_tabs->addTab(maint, QString());
    connect(relogin, &QPushButton::clicked, this, [this] { Ui(-1, 0, nullptr, 0); });
    // Must come last, as it needs the tabs and buttons to exist; until then they have no text.
    SetLanguage(QString());
}

// Runs before QWidget deletes the children, so the preview surface still exists when the client is
// told to stop.
ConfigurePages::~ConfigurePages() { StopPreview(); }

// Looks the key up in the String group of the language file; a missing or empty entry gives the
// English fallback.
QString ConfigurePages::Tr(const char* key, const char* fallback) const
{
    if (m_lang) {
        const QString v = m_lang->value(QStringLiteral("String/") + QLatin1String(key)).toString();
        if (!v.isEmpty())
            return v;
    }
    return QString::fromUtf8(fallback);
}

// An empty file name drops the old language and returns to the fallbacks. Only tab and button
// texts change here; labels filled by Refresh keep their words until it runs again.
void ConfigurePages::SetLanguage(const QString& file)
{
    m_lang.reset();
    if (!file.isEmpty()) {
        m_lang = std::make_unique<QSettings>(file, QSettings::IniFormat);
        // Set before the first value is read, so that the file's texts are decoded as UTF-8.
        m_lang->setIniCodec("UTF-8");
    }
    // One row for each tab, in the order the constructor adds them; a new tab needs a row at the
    // same place, or the loop below reads past the table.
    const char* tabs[][2] = {{"Config.Summary", "Summary"},   {"Config.Device", "Device"},
                             {"Config.Channel", "Channels"},  {"Config.Preview", "Preview"},
                             {"Config.Analysis", "Analysis"}, {"Config.Upgrade", "Upgrade"},
                             {"Config.Maintenance", "Maintenance"}};
    for (int i = 0; i < m_tabs->count(); ++i)
        m_tabs->setTabText(i, Tr(tabs[i][0], tabs[i][1]));
    m_btnSave->setText(Tr("Config.Save", "Save"));
    findChild<QPushButton*>(QStringLiteral("cfgUpgrade"))->setText(Tr("Config.Upgrade", "Upgrade"));
    findChild<QPushButton*>(QStringLiteral("cfgRelogin"))->setText(Tr("Config.Relogin", "Log in again"));
    findChild<QPushButton*>(QStringLiteral("cfgAnalysisArea"))->setText(Tr("Config.Area rule", "Area rule"));
    findChild<QPushButton*>(QStringLiteral("cfgAnalysisLine"))->setText(Tr("Config.Line rule", "Line rule"));
    findChild<QPushButton*>(QStringLiteral("cfgAnalysisHum"))->setText(Tr("Config.Hum", "Hum"));
}

void ConfigurePages::SetCallbacks(ConfigureCfgCallback cfg, ConfigureUiCallback ui, void* user)
{
    m_cfg = cfg;
    m_ui = ui;
    m_user = user;
}

// Without a callback the result is -1, so callers need only compare with 0 to tell success from
// failure.
int ConfigurePages::Ui(int event, int channel, void* pointer, intptr_t last)
{
    return m_ui ? m_ui(event, channel, pointer, m_user, last) : -1;
}

// The running preview belongs to the former device and is stopped before the new address shows.
// Nothing is read here; that waits for Refresh.
void ConfigurePages::SetDevice(int addressMethod, const QString& address)
{
    StopPreview();
    m_labAddress->setText(QStringLiteral("%1 (%2)").arg(address).arg(addressMethod));
}

// Without a read callback it returns false and leaves the pages as they are. Otherwise the result
// tells whether the summary was read; a failed device information read only empties its label.
bool ConfigurePages::Refresh()
{
    if (!m_cfg)
        return false;
    int32_t words[12] = {};
    const bool haveSummary = m_cfg(0, 0, 0, words, m_user, sizeof words) == 0;
    // Words 0 and 4 add up to the channel count, held to 0 to 64 because ReadChannel takes no
    // index above 63. With 16 and 8 the boxes get 24 entries; with 60 and 10 they get 64, while
    // the summary text still shows 70.
    m_channels = haveSummary ? qBound(0, static_cast<int>(words[0]) + static_cast<int>(words[4]), 64) : 0;
    m_labSummary->setText(haveSummary ? QStringLiteral("%1: %2\n%3: %4\n%5: %6\n%7: %8")
                                            .arg(Tr("Config.Channels", "Channels"))
                                            .arg(words[0] + words[4])
                                            .arg(Tr("Config.Alarm inputs", "Alarm inputs"))
                                            .arg(words[1])
                                            .arg(Tr("Config.Alarm outputs", "Alarm outputs"))
                                            .arg(words[2])
                                            .arg(Tr("Config.Device type", "Device type"))
                                            .arg(words[7])
                                      : Tr("Config.No device", "No device"));
    std::vector<uint8_t> info(sizeof(KX_DEVICE_INFO_CFG), 0);
    if (haveSummary && m_cfg(31, 0, 0, info.data(), m_user, static_cast<int>(info.size())) == 0) {
        const auto* d = reinterpret_cast<const KX_DEVICE_INFO_CFG*>(info.data());
        m_labInfo->setText(QStringLiteral("%1\n%2\n%3\n%4: %5")
                               .arg(Text(d->KindText, sizeof d->KindText), Text(d->Version, sizeof d->Version),
                                    Text(d->DateText, sizeof d->DateText), Tr("Config.Channels", "Channels"))
                               .arg(d->ChannelCount));
    } else {
        m_labInfo->setText(QString());
    }
    m_cmbChannel->clear();
    m_cmbPreview->clear();
    for (int c = 0; c < m_channels; ++c) {
        m_cmbChannel->addItem(QString::number(c + 1));
        m_cmbPreview->addItem(QString::number(c + 1));
    }
    // The first item added to an empty box becomes current without firing activated, so channel
    // 0's name has to be loaded here.
    if (m_channels > 0)
        ReadChannel(0);
    // Disabling this widget disables its children too, so one call covers all tabs.
    setEnabled(haveSummary);
    return haveSummary;
}

// Command 42 fills a whole KX_CHANNEL_CFG, from which only the entry at index channel is used. A
// failed read empties the name field, so the name of the channel shown before cannot be taken for
// this one's.
bool ConfigurePages::ReadChannel(int channel)
{
    if (!m_cfg || channel < 0 || channel >= 64)
        return false;
    std::vector<uint8_t> block(sizeof(KX_CHANNEL_CFG), 0);
    const bool ok = m_cfg(42, channel, 0, block.data(), m_user, static_cast<int>(block.size())) == 0;
    const auto* cfg = reinterpret_cast<const KX_CHANNEL_CFG*>(block.data());
    m_lineName->setText(ok ? Text(cfg->Entry[channel].Name, sizeof cfg->Entry[channel].Name) : QString());
    m_labChannelResult->setText(ok ? QString() : Tr("Config.Read failed", "Read failed"));
    return ok;
}

// Reads the block, changes one name and writes the whole block back, so the other fields and
// entries return as the device gave them. If the first read fails nothing is written, since a
// zeroed block would overwrite them.
bool ConfigurePages::WriteChannelName(int channel, const QString& name)
{
    if (!m_cfg || !m_ui || channel < 0 || channel >= 64)
        return false;
    std::vector<uint8_t> block(sizeof(KX_CHANNEL_CFG), 0);
    if (m_cfg(42, channel, 0, block.data(), m_user, static_cast<int>(block.size())) != 0) {
        m_labChannelResult->setText(Tr("Config.Read failed", "Read failed"));
        return false;
    }
    auto* cfg = reinterpret_cast<KX_CHANNEL_CFG*>(block.data());
    const QByteArray utf8 = name.toUtf8();
    KX_CHANNEL_ENTRY& e = cfg->Entry[channel];
    // The limit counts UTF-8 bytes, not characters, and leaves room for the terminator: with a
    // 32-byte field, 31 bytes would pass and 32 would not.
    if (utf8.size() >= static_cast<int>(sizeof e.Name)) {
        m_labChannelResult->setText(Tr("Config.Name too long", "Name too long"));
        return false;
    }
    // Cleared first, or the tail of a longer old name would remain: "Gate" copied over "Garden 2"
    // would read "Gateen 2".
    std::memset(e.Name, 0, sizeof e.Name);
    std::memcpy(e.Name, utf8.constData(), static_cast<size_t>(utf8.size()));
    const bool ok = Ui(42, channel, block.data(), static_cast<intptr_t>(block.size())) == 0;
    m_labChannelResult->setText(ok ? Tr("Config.Saved", "Saved") : Tr("Config.Save failed", "Save failed"));
    return ok;
}

// A start during a running preview is ignored, so changing the channel needs a stop first. If the
// client refuses, m_previewing stays false and a later click can try again.
void ConfigurePages::StartPreview(int channel)
{
    if (channel < 0 || m_previewing)
        return;
    m_previewing = Ui(151, channel, m_previewSurface, 1) == 0;
}

void ConfigurePages::StopPreview()
{
    if (!m_previewing)
        return;
    // Reset before the call, so that a StopPreview reached from within the callback returns at
    // once.
    m_previewing = false;
    Ui(151, 0, m_previewSurface, 0);
}

int ConfigurePages::SendAnalysis(int event)
{
    // This check also guards the index below, where 171 to 173 become 0 to 2.
    if (event < 171 || event > 173)
        return -1;
    if (!m_previewing) {
        m_labAnalysis->setText(Tr("Config.Start the preview first", "Start the preview first"));
        return -1;
    }
    // Copies in native byte order and needs no aligned offset. It checks no bounds, so the record
    // must already have its full size.
    auto put = [](QByteArray& b, int offset, int32_t value) {
        std::memcpy(b.data() + offset, &value, sizeof value);
    };
    // The record is kept in a member, one for each event, so its data remains after the call until
    // the same rule is sent again.
    QByteArray& record = m_analysis[event - 171];
    switch (event) {
    case 171:
        // Kind 0: a rectangle over the whole picture in per-mille coordinates.
        record = QByteArray(AREA_RULE_SIZE, '\0');
        put(record, AREA_KIND_OFFSET, 0);
        put(record, AREA_BODY_OFFSET, 4);
        put(record, AREA_BODY_OFFSET + 4, 0);
        put(record, AREA_BODY_OFFSET + 8, 0);
        put(record, AREA_BODY_OFFSET + 12, 1000);
        put(record, AREA_BODY_OFFSET + 16, 1000);
        break;
    case 172:
        // A line across the middle of the picture.
        record = QByteArray(LINE_RULE_SIZE, '\0');
        // The two points are (0, 500) and (1000, 500), in the same per-mille scale as the area:
        // from the left edge to the right at half height.
        put(record, LINE_BODY_OFFSET, 0);
        put(record, LINE_BODY_OFFSET + 4, 500);
        put(record, LINE_BODY_OFFSET + 8, 1000);
        put(record, LINE_BODY_OFFSET + 12, 500);
        break;
    // Reached by 173 alone, since the range check above lets nothing else through.
    default:
        record = QByteArray(HUM_RECORD_SIZE + 4, '\0');
        put(record, HUM_FLAG_OFFSET, 1);
        break;
    }
    const int result = Ui(event, m_cmbPreview->currentIndex(), record.data(), 0);
    m_labAnalysis->setText(result == 0 ? Tr("Config.Saved", "Saved") : Tr("Config.Save failed", "Save failed"));
    return result;
}

void ConfigurePages::SetProgress(int done, int total)
{
    // A maximum of 0 would turn the bar into a busy indicator, so an unknown total counts as 100
    // and done is then read as a percentage.
    m_progress->setMaximum(total > 0 ? total : 100);
    m_progress->setValue(done);
}
