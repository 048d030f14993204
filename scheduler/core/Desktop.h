#pragma once

#include "Outcome.h"

#include <functional>
#include <string>
#include <vector>

namespace zeptora {

// Sounds of the desktop.
class Sound {
public:
    virtual ~Sound() = default;
    // Sounds the default message beep.
    virtual void beep() = 0;
    // Starts playing a wave file and returns at once; a file that cannot be played gives the default sound.
    virtual void playWave(const std::string& file) = 0;
};

// The clipboard, plain text.
class Clipboard {
public:
    virtual ~Clipboard() = default;
    // Replaces the clipboard's contents with text.
    virtual void setText(const std::string& text) = 0;
};

// Starts programs and opens files; never waits for them.
class Launcher {
public:
    virtual ~Launcher() = default;
    // Starts file (from folder, or found on PATH when folder is empty) with args in working
    // directory folder, or opens a non-executable file with the desktop's default application.
    // Fails with the reason when nothing could be started.
    virtual Outcome launch(const std::string& folder, const std::string& file,
                           const std::vector<std::string>& args) = 0;
    // Hands a telephone number to the desktop's dialer (a tel: link).
    virtual void dial(const std::string& number) = 0;
    // Starts the mail companion beside the scheduler with its one hand-off argument.
    virtual void startMailCompanion(const std::string& handOff, const std::string& workingDir) = 0;
    // A failure known only after launch returned (the desktop's opener ending in an error) goes to
    // report, with the message to show. A launcher that knows every failure at once never calls it.
    virtual void tellLateFailures(std::function<void(const std::string&)> report) { (void)report; }
};

// The note window, as firing sees it.
class NoteDisplay {
public:
    virtual ~NoteDisplay() = default;
    // Shows text (lines separated by CR LF) from the note file at path, labelled with timeLabel.
    virtual void showNote(const std::string& text, const std::string& path, const std::string& timeLabel) = 0;
};

// Everything firing an event may touch outside the event table.
struct Desktop {
    Sound& sound;
    Clipboard& clipboard;
    Launcher& launcher;
    NoteDisplay& notes;
};

} // namespace zeptora
