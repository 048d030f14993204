/*
 * Checks how DBusMenu presents a QMenu to a host, calling its methods directly as a host would,
 * with no bus in between. One test covers the caption conversion alone; the others share a fixture
 * holding a small menu and its export. They read the menu through GetLayout, flatten it to text or
 * look up ids in it, then send events by id. Triggering is deferred, so a test must run the event
 * loop before it counts clicks.
 */
#include "DBusMenu.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

using namespace zeptora;

namespace {

// The entries of a layout as "label" lines, children indented, with what a host reads of them.
QString describe(const MenuLayout& layout, int depth = 0) {
    QString text;
    for (const MenuLayout& child : layout.children) {
        const QVariantMap& p = child.properties;
        // The root's own properties are never printed, only its descendants, each level indented
        // two spaces more than its parent.
        text += QString(depth * 2, QLatin1Char(' ')) + (p.value(QStringLiteral("type")) == QLatin1String("separator")
                                                            ? QStringLiteral("--")
                                                            : p.value(QStringLiteral("label")).toString());
        // A missing property reads as false, so an entry passes as enabled only if the layout says
        // so explicitly. This holds for separators too: a bare "--" means theirs was sent as true.
        if (!p.value(QStringLiteral("enabled")).toBool())
            text += QStringLiteral(" (disabled)");
        if (p.value(QStringLiteral("children-display")) == QLatin1String("submenu"))
            text += QStringLiteral(" >");
        text += QLatin1Char('\n') + describe(child, depth + 1);
    }
    return text;
}

class DBusMenuExport : public ::testing::Test {
protected:
    DBusMenuExport() {
        m_new = m_menu.addAction(QStringLiteral("&New"));
        QMenu* help = m_menu.addMenu(QStringLiteral("&Help"));
        m_about = help->addAction(QStringLiteral("&About"));
        m_menu.addSeparator();
        // Covers both escapes at once: "&&" is a literal ampersand and the underscore must be
        // doubled, so the host sees "R&D__notes".
        m_off = m_menu.addAction(QStringLiteral("R&&D_notes"));
        m_off->setEnabled(false);
    }

    QMenu m_menu;
    QAction* m_new;
    QAction* m_about;
    QAction* m_off;
    int m_asked = 0;
    // Declared after m_menu and m_asked, so it is built after them and destroyed before them; its
    // callback uses both.
    DBusMenu m_exported{[this] {
        ++m_asked;
        return &m_menu;
    }};

    // The id the host knows an entry by: found by its label in the whole layout.
    int idOf(const QString& label) {
        MenuLayout layout;
        m_exported.GetLayout(0, -1, {}, layout);
        // Depth first, with the label in its exported form, such as "_About". A std::function is
        // needed because the lambda calls itself. Zero means not found, which cannot be mistaken
        // for an entry since 0 is the root's id.
        std::function<int(const MenuLayout&)> find = [&](const MenuLayout& item) {
            for (const MenuLayout& child : item.children) {
                if (child.properties.value(QStringLiteral("label")) == label)
                    return child.id;
                if (const int inner = find(child))
                    return inner;
            }
            return 0;
        };
        return find(layout);
    }
};

} // namespace

TEST(DBusMenuLabel, MarksTheAcceleratorAsDBusMenuDoes) {
    // A single "&" before a character becomes "_", a doubled one becomes a plain "&", a literal
    // "_" is doubled, and a trailing "&" with nothing to mark stays.
    const struct {
        const char* caption;
        const char* label;
    } rows[] = {
        {"&New", "_New"}, {"Co&ntents", "Co_ntents"}, {"R&&D", "R&D"},
        {"a_b", "a__b"},  {"plain", "plain"},         {"end&", "end&"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.caption);
        EXPECT_EQ(DBusMenu::label(QString::fromUtf8(row.caption)).toStdString(), row.label);
    }
}

TEST_F(DBusMenuExport, TheLayoutIsTheMenuWithItsSubmenuAndStates) {
    EXPECT_EQ(m_asked, 0) << "the menu is built only when a host asks";
    MenuLayout layout;
    m_exported.GetLayout(0, -1, {}, layout);
    EXPECT_EQ(m_asked, 1);
    EXPECT_EQ(layout.id, 0);
    EXPECT_EQ(describe(layout).toStdString(), "_New\n_Help >\n  _About\n--\nR&D__notes (disabled)\n");

    // One level only, and only the properties asked for.
    MenuLayout top;
    m_exported.GetLayout(0, 1, {QStringLiteral("label")}, top);
    // New, Help, the separator and the notes entry. Fatal on mismatch, because the at() calls
    // below need these entries.
    ASSERT_EQ(top.children.size(), 4);
    EXPECT_TRUE(top.children.at(1).children.isEmpty());
    EXPECT_EQ(top.children.at(0).properties.keys(), QStringList{QStringLiteral("label")});

    // The submenu alone, by its id; ids stay what they were.
    const int help = idOf(QStringLiteral("_Help"));
    MenuLayout sub;
    m_exported.GetLayout(help, -1, {}, sub);
    EXPECT_EQ(sub.id, help);
    EXPECT_EQ(describe(sub).toStdString(), "_About\n");
    EXPECT_EQ(idOf(QStringLiteral("_Help")), help);
    EXPECT_EQ(m_exported.GetProperty(help, QStringLiteral("label")).variant().toString().toStdString(), "_Help");
}

TEST_F(DBusMenuExport, AClickTriggersItsActionAfterTheReply) {
    const struct {
        const char* label;
        QAction* action;
        const char* event;
        int triggered;
    } rows[] = {
        {"_New", m_new, "clicked", 1},
        {"_About", m_about, "clicked", 1},
        {"_New", m_new, "hovered", 0},
        {"R&D__notes", m_off, "clicked", 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.label) + " " + row.event);
        // A fresh spy for each row, so the counts start at zero.
        QSignalSpy triggered(row.action, &QAction::triggered);
        m_exported.Event(idOf(QString::fromUtf8(row.label)), QString::fromUtf8(row.event), QDBusVariant(0), 0);
        EXPECT_EQ(triggered.count(), 0) << "not inside the host's call";
        // Delivers the trigger that Event left pending; hovering and the disabled entry must still
        // yield none.
        QCoreApplication::processEvents();
        EXPECT_EQ(triggered.count(), row.triggered);
    }
    // A group of events: the unknown id comes back.
    QSignalSpy triggered(m_new, &QAction::triggered);
    const QList<int> unknown =
        m_exported.EventGroup({{idOf(QStringLiteral("_New")), QStringLiteral("clicked"), QDBusVariant(0), 0},
                               {9999, QStringLiteral("clicked"), QDBusVariant(0), 0}});
    EXPECT_EQ(unknown, QList<int>{9999});
    QCoreApplication::processEvents();
    // The unknown id does not stop the valid event in the same group.
    EXPECT_EQ(triggered.count(), 1);
}

TEST_F(DBusMenuExport, AChangedCaptionTellsTheHostToReadTheLayoutAgain) {
    // Taken before the rename, to show below that the entry keeps its id under its new label.
    const int id = idOf(QStringLiteral("_New"));
    QSignalSpy updated(&m_exported, &DBusMenu::LayoutUpdated);
    m_new->setText(QStringLiteral("&Renewed"));
    // No event loop runs in between, so the signal must come within setText. Fatal on mismatch, as
    // first() needs an element.
    ASSERT_EQ(updated.count(), 1);
    MenuLayout layout;
    const uint revision = m_exported.GetLayout(0, -1, {}, layout);
    // The signal carries the same revision that the next GetLayout returns.
    EXPECT_EQ(updated.first().at(0).toUInt(), revision);
    EXPECT_EQ(m_exported.GetProperty(id, QStringLiteral("label")).variant().toString().toStdString(), "_Renewed");
}
