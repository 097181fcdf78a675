// The logged-in device tree (mode 0) over a generated store: 2,000 logged-in devices with 32
// channels each in 100 organizations (root, 9 sites, 10 areas per site). Times the build, one
// live-filter keystroke, clearing the filter and an exact search, each next to a plain
// QTreeWidget holding the same items in the same run (ratio tree / plain). Widgets are not
// shown; run with QT_QPA_PLATFORM=offscreen.
//
//   bench_login_tree [devices, default 2000] [channels per device, default 32] [rounds, default 5]

#include "core/AppContext.h"
#include "store/ConfigStore.h"
#include "store/DeviceRecord.h"
#include "widgets/DeviceTreeWidget.h"
#include "widgets/LineEdits.h"
#include "widgets/LoginDeviceTree.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Reads the steady clock, which never steps back, so a change of the system time during a run
// cannot distort a span.
double MsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Takes the samples by value, so sorting leaves the caller's vector in round order. Five samples
// give index 2, the true middle; four also give index 2, the upper of the two middle values. The
// vector must not be empty, which main ensures by running at least one round.
double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The organization and device layout of the store benchmark's data.xml.
QByteArray Generate(int devices, int channels)
{
    QByteArray x;
    x += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    // Devices get the ids 100 to 99 + devices, so this value lies above them all: with 2000
    // devices the last id is 2099 and this is 2101.
    x += QString("<GlobalID ID=\"%1\"/>\n<OrgInfo>\n").arg(100 + devices + 1).toUtf8();
    x += "    <Org ID=\"0\" OrgID=\"0\" OrgName=\"Devices\" OrgType=\"0\">\n";
    std::vector<int> leaves;
    for (int s = 0; s < 9; ++s) {
        // Each site takes a block of 11 ids, itself and its ten areas: s = 0 gives site 1 with
        // areas 2 to 11, s = 8 gives site 89 with areas 90 to 99. With root 0 that fills 0 to 99,
        // which is why device ids can start at 100.
        const int site = 1 + s * 11;
        x += QString("        <Org ID=\"%1\" OrgID=\"0\" OrgName=\"Site %1\" OrgType=\"1\">\n").arg(site).toUtf8();
        for (int a = 1; a <= 10; ++a) {
            x += QString("            <Org ID=\"%1\" OrgID=\"%2\" OrgName=\"Area %1\" OrgType=\"2\"/>\n").arg(site + a).arg(site).toUtf8();
            leaves.push_back(site + a);
        }
        x += "        </Org>\n";
    }
    x += "    </Org>\n</OrgInfo>\n<DeviceInfo>\n";
    for (int i = 0; i < devices; ++i) {
        x += QString("    <Device ID=\"%1\" bIp=\"0\" MAC=\"\" DevName=\"Camera %1\" Adress=\"10.%2.%3.%4\" Port=\"8000\" "
                     "UserName=\"admin\" PassWord=\"\" TotalChannel=\"%5\" DigitChannel=\"%5\" AlarmChannel=\"4\" "
                     "DevFac=\"1\" DevType=\"2\" OrgID=\"%6\" Status=\"0\" FirstPlay=\"0\" NetMode=\"0\"/>\n")
                 .arg(100 + i)
                 .arg(i / 65536)
                 .arg((i / 256) % 256)
                 .arg(i % 256)
                 .arg(channels)
                 .arg(leaves[static_cast<size_t>(i) % leaves.size()])
                 .toUtf8();
    }
    x += "</DeviceInfo>\n<VideoChannelInfo>\n</VideoChannelInfo>\n";
    return x;
}

// The same items in a plain tree: organizations, devices, channels with their texts and icons.
std::unique_ptr<QTreeWidget> PlainTree(CConfigStore* store)
{
    auto tree = std::make_unique<QTreeWidget>();
    tree->setHeaderHidden(true);
    std::map<int, QTreeWidgetItem*> orgItems;
    // The icons are looked up once, before the loops. Copies of a QIcon share their data, so the
    // items add no further lookups to the timed build.
    const QIcon groupIcon = CAppContext::GetInstance()->GetTreeIcon(0, 0);
    const QIcon devIcon = CAppContext::GetInstance()->GetTreeIcon(3, 0);
    const QIcon chIcon = CAppContext::GetInstance()->GetTreeIcon(2, 1);
    OrgRecord org;
    for (int r = store->FirstOrg(org); r != -1; r = store->NextOrg(org)) {
        auto* item = new QTreeWidgetItem;
        item->setText(0, QString::fromUtf8(org.OrgName));
        item->setIcon(0, groupIcon);
        // A parent has to come before its children in the store's order, since an organization
        // whose parent is not in the map yet lands at the top level. The root names itself as
        // parent (0 and 0), and the first test keeps it from becoming its own child.
        auto parent = orgItems.find(org.OrgID);
        if (org.OrgID == org.ID || parent == orgItems.end())
            tree->addTopLevelItem(item);
        else
            parent->second->addChild(item);
        orgItems[org.ID] = item;
    }
    for (CDeviceRecord* d = store->FirstDevice(); d; d = store->NextDevice()) {
        auto* item = new QTreeWidgetItem;
        item->setText(0, QString::fromUtf8(d->DevName));
        item->setIcon(0, devIcon);
        orgItems[d->OrgID]->addChild(item);
        for (int c = 0; c < d->TotalChannel; ++c) {
            auto* ch = new QTreeWidgetItem;
            ch->setText(0, QStringLiteral("Channel%1").arg(c + 1));
            ch->setIcon(0, chIcon);
            item->addChild(ch);
        }
        // Given back after the last field is read and before the loop asks for the next record.
        d->Release();
    }
    return tree;
}

// A plain filter: hide what does not match, no ancestors or descendants shown.
void PlainFilter(QTreeWidget* tree, const QString& text, bool exact)
{
    // The iterator also visits hidden items, so one pass can both hide and show. With an empty
    // text and exact false every item contains the text and is shown again, which is how main
    // clears the filter.
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
        const QString t = (*it)->text(0);
        (*it)->setHidden(!(exact ? t == text : t.contains(text)));
    }
}

// One row of the result table. Each round adds one sample in milliseconds to both vectors, so they
// stay equally long.
struct Figure
{
    const char* what;
    std::vector<double> tree, plain;
};

} // namespace

int main(int argc, char** argv)
{
    // Has to run before QApplication is constructed, because the platform plugin is chosen there.
    // A value that is already set is kept.
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    // atoi gives 0 for text that is no number, so such an argument becomes 1 device, 0 channels or
    // 1 round rather than the default.
    const int devices = argc > 1 ? std::max(1, std::atoi(argv[1])) : 2000;
    const int channels = argc > 2 ? std::max(0, std::atoi(argv[2])) : 32;
    const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 5;

    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    {
        // The inner scope closes the file before the store loads it; until then part of the text
        // may still sit in QFile's buffer.
        const QByteArray text = Generate(devices, channels);
        QFile f(dir.path() + "/data.xml");
        if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size())
            return 1;
    }
    CConfigStore* store = CConfigStore::GetInstance();
    store->SetOrganizationFolder(dir.path());
    if (store->LoadAll() != 0) {
        std::fprintf(stderr, "store load failed\n");
        return 1;
    }
    for (CDeviceRecord* d = store->FirstDevice(); d; d = store->NextDevice()) {
        // Ids start at 100, so each device gets its own non-zero handle without any real login.
        d->LoginHandle = d->ID;
        d->Release();
    }
    std::printf("%d logged-in devices x %d channels in 100 organizations, %d rounds (median ms)\n", devices, channels, rounds);

    Figure build{"build", {}, {}}, keystroke{"live filter \"Camera 15\"", {}, {}}, clearing{"clear filter", {}, {}},
        exact{"exact search \"Camera 1500\"", {}, {}};
    for (int r = 0; r < rounds; ++r) {
        auto t0 = Clock::now();
        // Both trees are built anew each round, and the old pair is destroyed at the end of the
        // loop body, outside the timed spans.
        auto tree = std::make_unique<CLoginDeviceTree>(nullptr, 0);
        build.tree.push_back(MsSince(t0));
        t0 = Clock::now();
        auto plain = PlainTree(store);
        build.plain.push_back(MsSince(t0));

        CSearchEdit* search = tree->SearchLine();
        t0 = Clock::now();
        // No event loop runs here, so the span covers the work done inside setText and not what is
        // left to a timer or a queued event. In the plain tree this text matches Camera 150 to 159
        // and 1500 to 1599, 110 of the default 2000 devices.
        search->setText(QStringLiteral("Camera 15"));
        keystroke.tree.push_back(MsSince(t0));
        t0 = Clock::now();
        PlainFilter(plain.get(), QStringLiteral("Camera 15"), false);
        keystroke.plain.push_back(MsSince(t0));

        t0 = Clock::now();
        search->clear();
        clearing.tree.push_back(MsSince(t0));
        t0 = Clock::now();
        PlainFilter(plain.get(), QString(), false);
        clearing.plain.push_back(MsSince(t0));

        // With signals blocked, setting the text does not set off the live filter, so the next
        // span times the search button alone. The name exists from 1401 devices up; with fewer the
        // search finds nothing.
        search->blockSignals(true);
        search->setText(QStringLiteral("Camera 1500"));
        search->blockSignals(false);
        t0 = Clock::now();
        search->button_click();
        exact.tree.push_back(MsSince(t0));
        t0 = Clock::now();
        PlainFilter(plain.get(), QStringLiteral("Camera 1500"), true);
        exact.plain.push_back(MsSince(t0));
    }
    std::printf("%-30s %10s %10s %8s\n", "", "tree", "plain", "ratio");
    for (const Figure* f : {&build, &keystroke, &clearing, &exact}) {
        // A ratio above 1 means the device tree is slower than the plain one. A plain median of 0
        // prints 0.00 instead of dividing by zero.
        const double t = Median(f->tree), p = Median(f->plain);
        std::printf("%-30s %10.1f %10.1f %8.2f\n", f->what, t, p, p > 0 ? t / p : 0.0);
    }
    CConfigStore::DeleteInstance();
    return 0;
}
