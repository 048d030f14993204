// The scheduler's core (event table, schedule file and editor, firing, snooze) and the one note window
// with its queue, driven by random sequences of a user's actions, clock steps and hand edits of the
// folder's files, against a small model of what the user has written. After every step it checks what
// must always hold (Property); a failing sequence is cut down to a shortest one that still fails the
// same way, and printed with its seed. ZEPTORA_MODEL_SEEDS=N runs N seeds instead of the suite's.

#include "Clockwork.h"
#include "ConvertError.h"
#include "EventLine.h"
#include "FormTestSupport.h"
#include "SafeFile.h"
#include "ScheduleEditor.h"
#include "ScheduleFile.h"
#include "Snooze.h"
#include "TMemoForm.h"
#include "Text.h"

#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace zeptora;

namespace {

namespace fs = std::filesystem;

// What must hold after every step.
enum class Property {
    SaveIsInTheFile,        // what a save wrote is in the file
    SaveOverwritesNoNews,   // a save never overwrites, unsaid, what was written since the note showed
    NoNamedNoteRemoved,     // no note file that a line of the schedule names is removed
    OnlySaveWrites,         // Close, Snooze, typing and the clock write nothing
    EveryLineSurvivesASave, // every line of the file is in it after a save, or in a backup the save names
    SnoozedNoteReturns,     // a snoozed note comes back after its length
    SnoozedNoteStaysAway,   // and not before
    NoteShowsItsFile,       // a note shows its file as it is when it takes the window
};

const char* nameOf(Property property) {
    switch (property) {
    case Property::SaveIsInTheFile:
        return "what Save wrote is in the file";
    case Property::SaveOverwritesNoNews:
        return "a save never overwrites unsaid what was written since the note showed";
    case Property::NoNamedNoteRemoved:
        return "no note file a line names is removed";
    case Property::OnlySaveWrites:
        return "Close, Snooze and the clock write nothing";
    case Property::EveryLineSurvivesASave:
        return "every line of the file survives a save";
    case Property::SnoozedNoteReturns:
        return "a snoozed note returns";
    case Property::SnoozedNoteStaysAway:
        return "a snoozed note stays away until its length has passed";
    case Property::NoteShowsItsFile:
        return "a note shows its file as it is when it takes the window";
    }
    return "?";
}

enum class Kind {
    AddNote,
    Update,
    Delete,
    Tick,
    Type,
    Save,
    Close,
    Snooze,
    HandEditNote,
    HandAddLine,
    HandBadLine,
    HandShareNote,
    HandNestedName,
    Restart,
};

// One step; its numbers choose among what there is when it runs, so that any part of a sequence is a
// sequence too.
struct Action {
    Kind kind;
    unsigned first;
    unsigned second;
};

struct Failure {
    Property property;
    std::size_t step; // index into the sequence
    std::string what;
    std::vector<std::string> log; // each step as it ran
};

using Files = std::map<std::string, std::string>;

std::string readBytes(const fs::path& path) {
    const Result<std::string> bytes = readWholeFile(path.string());
    return bytes.failed() ? std::string() : bytes.value();
}

void writeBytes(const fs::path& path, const std::string& bytes) {
    if (const Outcome written = writeFileReplacing(path.string(), bytes); written.failed())
        ADD_FAILURE() << path << ": " << written.message();
}

// The event lines of a schedule file's bytes.
std::vector<std::string> eventLinesOf(const std::string& bytes) {
    std::vector<std::string> lines = splitCfgLines(bytes);
    lines.erase(lines.begin(), lines.begin() + std::min<std::ptrdiff_t>(2, std::ssize(lines)));
    return lines;
}

// The paths a message names in double quotes.
std::vector<std::string> quotedPaths(const std::string& text) {
    std::vector<std::string> paths;
    for (std::size_t open = text.find('"'); open != std::string::npos;) {
        const std::size_t close = text.find('"', open + 1);
        if (close == std::string::npos)
            break;
        paths.push_back(text.substr(open + 1, close - open - 1));
        open = text.find('"', close + 1);
    }
    return paths;
}

// One run of a sequence in a folder of its own: the objects of one run of the program, rebuilt by a
// restart, and the model of what the user wrote.
class ModelRun {
public:
    explicit ModelRun(std::set<Property> checked)
        : m_checked(std::move(checked)) {
        m_folder = fs::path(m_dir.path().toStdString());
        writeBytes(cfgPath(), "Zeptora schedule\r\n0\r\n");
        start();
    }

    // Runs the actions in order: each property that fails is told once, and is checked no more.
    std::vector<Failure> play(const std::vector<Action>& actions) {
        for (std::size_t step = 0; step < actions.size() && !m_checked.empty(); ++step) {
            m_step = step;
            perform(actions[step]);
        }
        return m_failures;
    }

private:
    fs::path cfgPath() const { return m_folder / CfgFileName; }
    std::string nowText() const {
        char text[16];
        std::snprintf(text, sizeof text, "%02d:%02d:%02d", m_seconds / 3600, m_seconds / 60 % 60, m_seconds % 60);
        return text;
    }
    int minuteOfDay() const { return m_seconds / 60; }
    static std::string minuteText(int minute) {
        char text[8];
        std::snprintf(text, sizeof text, "%02d:%02d", minute / 60 % 24, minute % 60);
        return text;
    }
    void setClock() { m_clock.m_now = LocalTime{2026, 6, 19, m_seconds / 3600, m_seconds / 60 % 60, m_seconds % 60}; }

    void start() {
        m_memo.reset();
        m_table = EventTable();
        m_file = ScheduleFile();
        m_event = ParsedEvent{};
        m_event.EventTimeText = "5:30 PM";
        m_countdown = Countdown();
        setClock();
        (void)m_file.load(m_folder.string(), m_table, m_event);
        ContinueSeries(m_table, m_clock.now());
        NextTime(m_table, m_clock.now(), m_countdown);
        m_editor = std::make_unique<ScheduleEditor>(m_table, m_file, m_clock);
        m_editor->fillFromTable();
        m_memo = std::make_unique<TMemoForm>(m_table, m_clock);
        QObject::connect(m_memo.get(), &TMemoForm::snoozed, m_memo.get(),
                         [this] { NextTime(m_table, m_clock.now(), m_countdown); });
        m_desktop = std::make_unique<Desktop>(Desktop{m_sound, m_clipboard, m_launcher, *m_memo});
        m_snoozes.clear();
        m_shownBytes.reset();
    }

    // Every file of the folder and its bytes.
    Files files() const {
        Files all;
        for (const auto& entry : fs::directory_iterator(m_folder))
            if (entry.is_regular_file())
                all[entry.path().filename().string()] = readBytes(entry.path());
        return all;
    }

    void fail(Property property, const std::string& what) {
        if (m_checked.erase(property))
            m_failures.push_back({property, m_step, what, m_log});
    }

    void log(const std::string& what) { m_log.push_back(nowText() + " " + what); }

    // The note window as the user sees it.
    bool noteShown() { return m_memo->isVisible(); }
    template <typename Part> Part* part(const char* name) {
        (void)m_memo->ui();
        return m_memo->findChild<Part*>(QString::fromLatin1(name));
    }
    QPlainTextEdit* memo() { return part<QPlainTextEdit>("Memo"); }
    std::string shownPath() { return part<QLabel>("FileName")->text().toStdString(); }
    std::string shownText() { return memo()->toPlainText().toStdString(); }
    bool editing() { return !memo()->isReadOnly(); }

    // The lines of the schedule that name note file name.
    int linesNaming(const std::string& name) const {
        const std::vector<std::string> lines = eventLinesOf(readBytes(cfgPath()));
        return static_cast<int>(std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
            return cutChars(noteNameOf(line), MaxNoteNameChars) == name;
        }));
    }

    // The note files the schedule names, and that exist.
    std::vector<std::string> namedNotes() const {
        std::vector<std::string> names;
        for (const std::string& line : eventLinesOf(readBytes(cfgPath()))) {
            const std::string name = noteNameOf(line);
            if (!name.empty() && name.find('/') == std::string::npos && fs::exists(m_folder / name) &&
                std::find(names.begin(), names.end(), name) == names.end())
                names.push_back(name);
        }
        return names;
    }

    // The note files of the lines due later today.
    std::vector<std::string> comingNotes() const {
        std::vector<std::string> names;
        for (const std::string& name : namedNotes()) {
            for (const std::string& line : eventLinesOf(readBytes(cfgPath()))) {
                ParsedEvent event;
                event.LineBuf = line;
                try {
                    ThisEvent(event);
                    const int due = DueTime(event.EventTimeText);
                    if (noteNameOf(line) == name && due / 100 * 60 + due % 100 > minuteOfDay()) {
                        names.push_back(name);
                        break;
                    }
                } catch (const ConvertError&) {
                }
            }
        }
        return names;
    }

    void perform(const Action& action) {
        const Files before = files();
        const bool shownBefore = noteShown();
        const std::string pathBefore = shownBefore ? shownPath() : std::string();
        const int boxesBefore = static_cast<int>(m_boxes.m_texts.size());
        bool writes = true; // whether the step may write the folder's files
        switch (action.kind) {
        case Kind::AddNote:
            addNote(action, before);
            break;
        case Kind::Update:
            update(action, before);
            break;
        case Kind::Delete:
            remove(action, before);
            break;
        case Kind::Tick:
            writes = false;
            tick(1 + static_cast<int>(action.first % 3));
            break;
        case Kind::Type:
            writes = false;
            type();
            break;
        case Kind::Save:
            save(before, boxesBefore);
            break;
        case Kind::Close:
            writes = false;
            if (!noteShown())
                return;
            log("close the note");
            m_memo->CloseIt();
            ++m_displays; // shown after a close: the next note took the window
            break;
        case Kind::Snooze:
            writes = false;
            snooze(action);
            break;
        case Kind::HandEditNote:
            handEditNote(action);
            break;
        case Kind::HandAddLine:
        case Kind::HandBadLine:
        case Kind::HandShareNote:
        case Kind::HandNestedName:
            handEditSchedule(action);
            break;
        case Kind::Restart:
            log("restart Zeptora");
            start();
            break;
        }
        if (!writes && files() != before)
            fail(Property::OnlySaveWrites, "the files changed: " + changed(before, files()));
        checkNamedNotes(before);
        endChangedSnoozes();
        checkShownNote(shownBefore, pathBefore);
        checkSnoozes();
    }

    static std::string changed(const Files& before, const Files& after) {
        std::string names;
        for (const auto& [name, bytes] : after) {
            const auto old = before.find(name);
            if (old == before.end() || old->second != bytes)
                names += " " + name + (old == before.end() ? " (new)" : " now \"" + bytes + "\"");
        }
        for (const auto& [name, bytes] : before)
            if (!after.count(name))
                names += " " + name + " (gone)";
        return names;
    }

    void checkNamedNotes(const Files& before) {
        for (const std::string& line : eventLinesOf(readBytes(cfgPath()))) {
            const std::string name = noteNameOf(line);
            if (!name.empty() && before.count(name) && !fs::exists(m_folder / name))
                fail(Property::NoNamedNoteRemoved, name + " is gone, and \"" + line + "\" names it");
        }
    }

    // A note that took the window in this step shows its file as the file is.
    void checkShownNote(bool shownBefore, const std::string& pathBefore) {
        if (!noteShown()) {
            m_shownBytes.reset();
            return;
        }
        const bool newNote = !shownBefore || m_displays != m_displaysSeen || shownPath() != pathBefore;
        m_displaysSeen = m_displays;
        if (!newNote)
            return;
        const std::string name = fileNamePart(shownPath());
        const std::string bytes = readBytes(shownPath());
        m_shownBytes = bytes;
        log("  the note " + name + " shows \"" + shownText() + "\"");
        if (shownText() != toLf(bytes))
            fail(Property::NoteShowsItsFile, name + " shows \"" + shownText() + "\", its file holds \"" + bytes + "\"");
        if (const auto snoozed = m_snoozes.find(name); snoozed != m_snoozes.end()) {
            if (minuteOfDay() < snoozed->second.back)
                fail(Property::SnoozedNoteStaysAway,
                     name + " was snoozed until " + minuteText(snoozed->second.back) + " and is back at " + nowText());
            else
                m_snoozes.erase(snoozed);
        }
    }

    // A snoozed note is owed once its minute's tick has passed: the window then shows it, or it waits.
    void checkSnoozes() {
        for (const auto& [name, snoozed] : m_snoozes)
            if (minuteOfDay() > snoozed.back && !noteShown() && m_memo->notesWaiting() == 0)
                fail(Property::SnoozedNoteReturns, name + " was snoozed until " + minuteText(snoozed.back) +
                                                       " and has not come back by " + nowText());
    }

    // A change of its line, or its line gone, ends a snooze: the event is another one now.
    void endChangedSnoozes() {
        const std::vector<std::string>& lines = m_editor->lines();
        std::erase_if(m_snoozes, [&](const auto& snoozed) {
            return std::find(lines.begin(), lines.end(), snoozed.second.line) == lines.end();
        });
    }

    // What a save of the schedule left: every line that was in the file and was not the one changed is
    // in it, or in a backup the save named; the line made is in it.
    void checkScheduleSave(const Files& before, const EditOutcome& outcome, const std::string& changedLine,
                           const std::optional<std::string>& made) {
        if (outcome.result != EditResult::Applied)
            return;
        const std::vector<std::string> after = eventLinesOf(readBytes(cfgPath()));
        std::vector<std::string> told;
        for (const std::string& message : outcome.messages)
            for (const std::string& path : quotedPaths(message))
                if (path != cfgPath().string())
                    told.push_back(path);
        const auto kept = [&](const std::string& line) {
            if (std::find(after.begin(), after.end(), line) != after.end())
                return true;
            return std::any_of(told.begin(), told.end(), [&](const std::string& path) {
                const std::vector<std::string> backup = eventLinesOf(readBytes(path));
                return std::find(backup.begin(), backup.end(), line) != backup.end();
            });
        };
        const auto old = before.find(CfgFileName);
        bool skipped = false;
        for (const std::string& line : old == before.end() ? std::vector<std::string>() : eventLinesOf(old->second)) {
            if (!skipped && line == changedLine) {
                skipped = true;
                continue;
            }
            if (!kept(line))
                fail(Property::EveryLineSurvivesASave,
                     "\"" + line + "\" is lost" + (told.empty() ? "" : " (not in " + told.front() + ")"));
        }
        if (made && std::find(after.begin(), after.end(), *made) == after.end())
            fail(Property::SaveIsInTheFile, "the line \"" + *made + "\" is not in the schedule file");
    }

    EditContext context() const { return {m_table.ChimeOn, false}; }

    void prodClock() {
        // The clock ticks within two seconds of a change, as the dialog asks.
        if (m_seconds % 60 < 50)
            ticksAt(m_seconds + 2);
    }

    void addNote(const Action& action, const Files& before) {
        if (m_editor->lines().size() >= 20)
            return;
        const int at = minuteOfDay() + static_cast<int>(action.first % 5);
        const int repeat = static_cast<int>(action.second % 3);
        const std::string note = "n" + std::to_string(m_step);
        log("add a note \"" + note + "\" at " + minuteText(at) + " every " + std::to_string(repeat) + " min");
        const EditOutcome outcome = m_editor->add({at / 60, at % 60, "", repeat, "", ""}, note, context());
        std::optional<std::string> made;
        for (const std::string& line : m_editor->lines())
            if (noteNameOf(line).size() && readBytes(m_folder / noteNameOf(line)) == note)
                made = line;
        checkScheduleSave(before, outcome, {}, made);
        checkNoteWritten(made, note);
        prodClock();
    }

    void checkNoteWritten(const std::optional<std::string>& line, const std::string& note) {
        if (!line || note.empty())
            return;
        const std::string name = noteNameOf(*line);
        if (readBytes(m_folder / name) != toCrLf(note))
            fail(Property::SaveIsInTheFile,
                 name + " holds \"" + readBytes(m_folder / name) + "\", not \"" + note + "\"");
    }

    // Shows a readable row chosen by choice, as a click in the dialog's list does.
    std::optional<int> showRow(unsigned choice, ShownEvent& shown) {
        const std::vector<std::string>& lines = m_editor->lines();
        if (lines.empty())
            return std::nullopt;
        const int row = static_cast<int>(choice % lines.size());
        shown = m_editor->show(row, false);
        if (!shown.complete())
            return std::nullopt;
        return row;
    }

    void update(const Action& action, const Files& before) {
        ShownEvent shown;
        const std::optional<int> row = showRow(action.first, shown);
        if (!row)
            return;
        const std::string line = m_editor->lines()[static_cast<std::size_t>(*row)];
        const EventView& view = *shown.view;
        const int repeat = static_cast<int>(action.second % 3);
        std::string note = shown.note;
        if (!note.empty() && action.second % 2)
            note += " u" + std::to_string(m_step);
        log("update \"" + line + "\": every " + std::to_string(repeat) + " min, note \"" + note + "\"");
        const EditOutcome outcome = m_editor->update(
            *row, {*view.dueTime / 100, *view.dueTime % 100, *view.program, repeat, view.params, ""}, note, context());
        std::optional<std::string> made;
        if (outcome.result == EditResult::Applied) {
            made = BuildEventLine({*view.dueTime / 100, *view.dueTime % 100, *view.program, repeat, view.params,
                                   note.empty() ? "" : view.noteName});
        }
        checkScheduleSave(before, outcome, line, made);
        checkNoteWritten(made, note);
        prodClock();
    }

    void remove(const Action& action, const Files& before) {
        ShownEvent shown;
        const std::optional<int> row = showRow(action.first, shown);
        if (!row)
            return;
        const std::string line = m_editor->lines()[static_cast<std::size_t>(*row)];
        log("delete \"" + line + "\"");
        const EditOutcome outcome = m_editor->remove(*row, context());
        checkScheduleSave(before, outcome, line, std::nullopt);
        prodClock();
    }

    // The clock's ticks at second, and at the two seconds after each firing while events are due.
    void ticksAt(int second) {
        m_seconds = second;
        for (;;) {
            setClock();
            const int displays = m_memo->isVisible() ? 1 : 0;
            const std::string path = displays ? shownPath() : std::string();
            const TickResult result = DoTime(m_table, m_event, m_countdown, m_clock, *m_desktop, [] {});
            if (m_memo->isVisible() && (!displays || shownPath() != path))
                ++m_displays;
            if (result.interval != ShortInterval || m_seconds % 60 >= 58)
                break;
            m_seconds += 2;
        }
    }

    void tick(int minutes) {
        log("the clock goes on " + std::to_string(minutes) + " min");
        for (int minute = 0; minute < minutes; ++minute)
            ticksAt((m_seconds / 60 + 1) * 60 + 5);
    }

    void type() {
        if (!noteShown())
            return;
        const std::string typed = " t" + std::to_string(m_step);
        log("edit the note and type \"" + typed + "\"");
        m_memo->EditMenu();
        QTextCursor cursor = memo()->textCursor();
        cursor.movePosition(QTextCursor::End);
        memo()->setTextCursor(cursor);
        memo()->insertPlainText(QString::fromStdString(typed));
    }

    void save(const Files& before, int boxesBefore) {
        if (!noteShown() || !editing())
            return;
        const std::string path = shownPath();
        const std::string name = fileNamePart(path);
        const std::string text = shownText();
        log("save the note " + name);
        m_memo->SaveClick();
        const std::string onDisk = before.count(name) ? before.at(name) : std::string();
        // Told: a box of this save names its file (a box about the next note's file may follow).
        const bool toldOfIt =
            std::any_of(m_boxes.m_texts.begin() + boxesBefore, m_boxes.m_texts.end(),
                        [&](const QString& box) { return box.contains(QString::fromStdString(path)); });
        if (toldOfIt) {
            // Told: both texts are kept somewhere in the folder.
            const Files after = files();
            const auto holds = [&](const std::string& bytes) {
                return std::any_of(after.begin(), after.end(), [&](const auto& file) { return file.second == bytes; });
            };
            if (!holds(toCrLf(text)) || !holds(onDisk))
                fail(Property::SaveOverwritesNoNews, "a save of " + name + " told \"" +
                                                         m_boxes.m_texts.back().toStdString() +
                                                         "\" but did not keep both texts");
            return;
        }
        if (readBytes(path) != toCrLf(text))
            fail(Property::SaveIsInTheFile,
                 name + " holds \"" + readBytes(path) + "\" after a save of \"" + text + "\"");
        // A file deleted meanwhile (its event deleted) is made again: nothing of anyone's is overwritten.
        if (m_shownBytes && before.count(name) && onDisk != *m_shownBytes && toCrLf(text) != onDisk)
            fail(Property::SaveOverwritesNoNews, "the save of " + name + " overwrote \"" + onDisk +
                                                     "\", written since the note showed \"" + *m_shownBytes +
                                                     "\", without a word");
        ++m_displays; // what the window shows now is what it saved, or the next note
    }

    void snooze(const Action& action) {
        if (!noteShown())
            return;
        const std::string name = fileNamePart(shownPath());
        const int index = static_cast<int>(action.first % 2); // 5 or 15 minutes
        const int minutes = SnoozeMinutes[static_cast<std::size_t>(index)];
        log("snooze the note " + name + " for " + std::to_string(minutes) + " min");
        // Kept in the model only where the snooze decides alone when the note is back: one line names the
        // note, and its repeat is no longer than the snooze.
        std::optional<std::string> line;
        if (linesNaming(name) == 1) {
            for (const std::string& listed : m_editor->lines()) {
                ParsedEvent event;
                event.LineBuf = listed;
                if (cutChars(noteNameOf(listed), MaxNoteNameChars) != name)
                    continue;
                try {
                    ThisEvent(event);
                    (void)DueTime(event.EventTimeText);
                    if (event.EventRepeat >= 0 && event.EventRepeat <= minutes)
                        line = listed;
                } catch (const ConvertError&) {
                }
            }
        }
        QAction* item = part<QMenu>("Snoose")->actions()[index];
        m_memo->Delay(item);
        ++m_displays; // shown after a snooze: the next note took the window
        // A snooze never brings forward a return already due later.
        const auto earlier = m_snoozes.find(name);
        const int back = std::max(minuteOfDay() + minutes, earlier == m_snoozes.end() ? 0 : earlier->second.back);
        if (line)
            m_snoozes[name] = {*line, back};
        else
            m_snoozes.erase(name);
    }

    void handEditNote(const Action& action) {
        const std::vector<std::string> names = namedNotes();
        if (names.empty())
            return;
        const std::string& name = names[action.first % names.size()];
        const std::string text = "h" + std::to_string(m_step) + "\r\nby hand";
        log("an editor writes \"" + text + "\" into " + name);
        writeBytes(m_folder / name, text);
    }

    static std::string timeText(int minute) {
        const int hour = minute / 60 % 24;
        char text[16];
        std::snprintf(text, sizeof text, "%s%02d:%02d %s    ", hour < 12 ? " " : "", (hour + 11) % 12 + 1, minute % 60,
                      hour < 12 ? "AM" : "PM");
        return text;
    }

    // Writes a line into the schedule file as an editor would, then (mostly) starts Zeptora again.
    void handEditSchedule(const Action& action) {
        std::vector<std::string> lines = eventLinesOf(readBytes(cfgPath()));
        if (lines.size() >= 20)
            return;
        const std::vector<std::string> names = namedNotes();
        std::string line;
        std::size_t at = lines.size();
        const int when = minuteOfDay() + 1 + static_cast<int>(action.first % 4);
        switch (action.kind) {
        case Kind::HandAddLine: {
            const std::string name = "hand" + std::to_string(m_step) + ".txt";
            writeBytes(m_folder / name, "by hand " + std::to_string(m_step));
            line = timeText(when) + ",," + std::to_string(action.second % 3) + ",[" + name + "]";
            break;
        }
        case Kind::HandBadLine:
            // A letter O for a zero.
            line = " 7:3O AM    ,,0,";
            at = action.second % (lines.size() + 1);
            break;
        case Kind::HandShareNote:
            if (names.empty())
                return;
            line = timeText(when) + ",,0,[" + names[action.second % names.size()] + "]";
            break;
        case Kind::HandNestedName: {
            // A name that holds another's, first in the file: 1130900.txt holds 130900.txt. The other is
            // the note of an event still to come.
            const std::vector<std::string> coming = comingNotes();
            if (coming.empty())
                return;
            const std::string name = "1" + coming[action.second % coming.size()];
            if (!fs::exists(m_folder / name))
                writeBytes(m_folder / name, "nested " + std::to_string(m_step));
            line = timeText(6 * 60) + ",,0,[" + name + "]";
            at = 0;
            break;
        }
        default:
            return;
        }
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), line);
        const std::string bytes = readBytes(cfgPath());
        const std::vector<std::string> head = splitCfgLines(bytes);
        log("an editor puts \"" + line + "\" in line " + std::to_string(at + 3) + " of Zeptora.cfg");
        writeBytes(cfgPath(), scheduleBytes(head.size() > 0 ? head[0] : "", head.size() > 1 && head[1] == "1", lines));
        if (action.first % 4 != 0 || action.kind == Kind::HandNestedName) {
            log("restart Zeptora");
            start();
        }
    }

    struct Snoozed {
        std::string line; // the line the snooze armed
        int back = 0;     // the minute of the day it is due back
    };

    std::set<Property> m_checked;
    QTemporaryDir m_dir;
    fs::path m_folder;
    int m_seconds = 8 * 3600 + 58 * 60 + 5;
    testsupport::FakeClock m_clock;
    formtest::QuietSound m_sound;
    formtest::NoClipboard m_clipboard;
    formtest::NoLauncher m_launcher;
    formtest::MessageBoxCatcher m_boxes;
    EventTable m_table;
    ScheduleFile m_file;
    ParsedEvent m_event;
    Countdown m_countdown;
    std::unique_ptr<ScheduleEditor> m_editor;
    std::unique_ptr<TMemoForm> m_memo;
    std::unique_ptr<Desktop> m_desktop;
    std::map<std::string, Snoozed> m_snoozes;
    // The bytes of the note shown as they were when it took the window.
    std::optional<std::string> m_shownBytes;
    // Notes that took the window, as far as the run can tell, and the count the last check saw.
    int m_displays = 0;
    int m_displaysSeen = 0;
    std::size_t m_step = 0;
    std::vector<std::string> m_log;
    std::vector<Failure> m_failures;
};

std::vector<Action> randomActions(std::mt19937& random, std::size_t count) {
    // How often each kind comes, by weight.
    static const std::vector<std::pair<Kind, int>> weights = {
        {Kind::AddNote, 4},        {Kind::Update, 2},      {Kind::Delete, 1},      {Kind::Tick, 8},
        {Kind::Type, 3},           {Kind::Save, 2},        {Kind::Close, 5},       {Kind::Snooze, 5},
        {Kind::HandEditNote, 1},   {Kind::HandAddLine, 1}, {Kind::HandBadLine, 1}, {Kind::HandShareNote, 1},
        {Kind::HandNestedName, 2}, {Kind::Restart, 1},
    };
    int total = 0;
    for (const auto& [kind, weight] : weights)
        total += weight;
    std::vector<Action> actions;
    for (std::size_t i = 0; i < count; ++i) {
        int pick = static_cast<int>(random() % static_cast<unsigned>(total));
        Kind kind = weights.front().first;
        for (const auto& [candidate, weight] : weights) {
            if (pick < weight) {
                kind = candidate;
                break;
            }
            pick -= weight;
        }
        actions.push_back({kind, static_cast<unsigned>(random()), static_cast<unsigned>(random())});
    }
    return actions;
}

// How the actions fail on property, if they do.
std::optional<Failure> failureOf(const std::vector<Action>& actions, Property property) {
    ModelRun run({property});
    const std::vector<Failure> failures = run.play(actions);
    if (failures.empty())
        return std::nullopt;
    return failures.front();
}

// Leaves out one step after another while the sequence still fails on the property.
std::vector<Action> shrink(std::vector<Action> actions, Property property) {
    if (const std::optional<Failure> failure = failureOf(actions, property))
        actions.resize(failure->step + 1);
    for (bool shorter = true; shorter;) {
        shorter = false;
        for (std::size_t i = actions.size(); i-- > 0;) {
            std::vector<Action> candidate = actions;
            candidate.erase(candidate.begin() + static_cast<std::ptrdiff_t>(i));
            if (const std::optional<Failure> again = failureOf(candidate, property)) {
                candidate.resize(again->step + 1);
                actions = candidate;
                shorter = true;
            }
        }
    }
    return actions;
}

// While it lives, drops the offscreen platform's word on every raise() of the note window, thousands of
// times a run; every other message goes on as before.
class QuietRaise {
public:
    QuietRaise() { s_previous = qInstallMessageHandler(&QuietRaise::handle); }
    ~QuietRaise() { qInstallMessageHandler(s_previous); }
    QuietRaise(const QuietRaise&) = delete;
    QuietRaise& operator=(const QuietRaise&) = delete;

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message) {
        if (message != QLatin1String("This plugin does not support raise()") && s_previous)
            s_previous(type, context, message);
    }
    static inline QtMessageHandler s_previous = nullptr;
};

int seedCount() {
    const QByteArray asked = qgetenv("ZEPTORA_MODEL_SEEDS");
    return asked.isEmpty() ? 150 : asked.toInt();
}

} // namespace

// Every property, checked after every step of seeded random sequences.
TEST(WhatTheUserWrote, SurvivesRandomSequencesOfActionsClockStepsAndHandEdits) {
    const std::set<Property> checked = {Property::SaveIsInTheFile,        Property::SaveOverwritesNoNews,
                                        Property::NoNamedNoteRemoved,     Property::OnlySaveWrites,
                                        Property::EveryLineSurvivesASave, Property::SnoozedNoteReturns,
                                        Property::SnoozedNoteStaysAway,   Property::NoteShowsItsFile};
    constexpr std::size_t Steps = 60;
    const QuietRaise quiet;
    std::set<Property> told;
    for (unsigned seed = 1; seed <= static_cast<unsigned>(seedCount()); ++seed) {
        std::mt19937 random(seed);
        const std::vector<Action> actions = randomActions(random, Steps);
        ModelRun run(checked);
        for (const Failure& failure : run.play(actions)) {
            if (!told.insert(failure.property).second)
                continue;
            const std::vector<Action> shortest = shrink(actions, failure.property);
            const Failure shown = failureOf(shortest, failure.property).value_or(failure);
            std::ostringstream text;
            text << "seed " << seed << ": " << nameOf(failure.property) << " fails at step " << shown.step + 1
                 << " of this shortest sequence:\n";
            for (const std::string& step : shown.log)
                text << "  " << step << "\n";
            text << "  => " << shown.what;
            ADD_FAILURE() << text.str();
        }
    }
}
