#pragma once

#include "Desktop.h"
#include "Outcome.h"
#include "TimeOfDay.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace coretest {

// 15 March 1998 at hour:minute:second.
inline zeptora::LocalTime at(int hour, int minute, int second = 0) {
    return {1998, 3, 15, hour, minute, second};
}

// Every desktop service at once, writing what it is asked to do into one ordered log:
// "beep", "wave <file>", "clipboard <text>", "launch <folder>|<file>|<arg>...", "dial <number>",
// "mail <hand-off> in <dir>", "note <path> [<time label>]". The note's text goes to m_noteTexts.
class RecordingDesktop : public zeptora::Sound,
                         public zeptora::Clipboard,
                         public zeptora::Launcher,
                         public zeptora::NoteDisplay {
public:
    void beep() override { m_log.push_back("beep"); }
    void playWave(const std::string& file) override { m_log.push_back("wave " + file); }
    void setText(const std::string& text) override { m_log.push_back("clipboard " + text); }
    zeptora::Outcome launch(const std::string& folder, const std::string& file,
                            const std::vector<std::string>& args) override {
        std::string entry = "launch " + folder + "|" + file;
        for (const std::string& arg : args)
            entry += "|" + arg;
        m_log.push_back(entry);
        return m_launchSucceeds ? zeptora::Outcome() : zeptora::Outcome::failure("not found");
    }
    void dial(const std::string& number) override { m_log.push_back("dial " + number); }
    void startMailCompanion(const std::string& handOff, const std::string& workingDir) override {
        m_log.push_back("mail " + handOff + " in " + workingDir);
    }
    void showNote(const std::string& text, const std::string& path, const std::string& timeLabel) override {
        m_log.push_back("note " + path + " [" + timeLabel + "]");
        m_noteTexts.push_back(text);
    }

    zeptora::Desktop desktop() { return {*this, *this, *this, *this}; }

    std::vector<std::string> m_log;
    std::vector<std::string> m_noteTexts;
    bool m_launchSucceeds = true;
};

// A fresh folder under the system's temporary folder, removed with everything in it at the end.
class TempFolder {
public:
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "zeptora-core-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            ADD_FAILURE() << "cannot create a temporary folder";
        m_path = pattern;
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    [[nodiscard]] const std::string& path() const { return m_path; }
    // Removes everything in the folder.
    void clear() const {
        for (const auto& entry : std::filesystem::directory_iterator(m_path))
            std::filesystem::remove_all(entry.path());
    }
    [[nodiscard]] std::string file(const std::string& name) const { return m_path + "/" + name; }

    // Writes bytes to name (folders in front of it are created).
    void write(const std::string& name, const std::string& bytes) const {
        std::filesystem::create_directories(std::filesystem::path(file(name)).parent_path());
        std::ofstream(file(name), std::ios::binary) << bytes;
    }
    [[nodiscard]] std::string read(const std::string& name) const {
        std::ifstream in(file(name), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

private:
    std::string m_path;
};

// The message of a failure; nullopt when the operation was done.
inline std::optional<std::string> failureOf(const zeptora::Outcome& outcome) {
    return outcome.failed() ? std::optional(outcome.message()) : std::nullopt;
}

// Replaces every "{dir}" in text with dir.
inline std::string withDir(std::string text, const std::string& dir) {
    for (std::size_t at = text.find("{dir}"); at != std::string::npos; at = text.find("{dir}", at + dir.size()))
        text.replace(at, 5, dir);
    return text;
}

inline std::vector<std::string> withDir(std::vector<std::string> texts, const std::string& dir) {
    for (std::string& text : texts)
        text = withDir(text, dir);
    return texts;
}

} // namespace coretest
