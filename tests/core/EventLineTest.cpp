/*
 * Checks how an event line is taken apart. ThisEvent cuts it at the first three commas into time,
 * program, repeat and parameters, so "a,b" after the third comma stays whole. splitNoteReference
 * then separates a closing note name from the parameters, and noteNameOf goes from the whole line
 * straight to that name.
 */
#include "EventLine.h"
#include "ConvertError.h"

#include <gtest/gtest.h>

using namespace zeptora;

TEST(ThisEvent, SplitsTheFourFields) {
    struct Row {
        // With fewer than three commas, whatever follows the last one becomes the parameters:
        // "17:30,notepad.exe,5" gives repeat 0 and parameters "5".
        const char* line;
        // At most 12 characters are kept, counted as characters and not bytes: 13 two-byte letters
        // come back as 12, which is 24 bytes.
        const char* timeText;
        const char* program;
        // An empty field counts as 0 and a leading blank is accepted, so " 15" gives 15.
        int repeat;
        const char* params;
    } rows[] = {
        {"17:30,notepad.exe,0,a,b", "17:30", "notepad.exe", 0, "a,b"},
        {" 09:15 AM    ,notepad.exe,0,", " 09:15 AM   ", "notepad.exe", 0, ""},
        {"05:30 PM    ,/usr/bin/gedit,90,-n [n.txt]", "05:30 PM    ", "/usr/bin/gedit", 90, "-n [n.txt]"},
        {"17:30,calc.exe,,", "17:30", "calc.exe", 0, ""},
        {"17:30,calc.exe,-1,", "17:30", "calc.exe", -1, ""},
        {"17:30,calc.exe, 15,x", "17:30", "calc.exe", 15, "x"},
        {"17:30,notepad.exe", "17:30", "", 0, "notepad.exe"},
        {"17:30,notepad.exe,5", "17:30", "notepad.exe", 0, "5"},
        {"17:30", "", "", 0, "17:30"},
        {",,,", "", "", 0, ""},
        {"", "", "", 0, ""},
        {"\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9,p,"
         "0,",
         "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9", "p", 0,
         ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        // A new event for each row, so that no field left from the row before can satisfy a check.
        ParsedEvent event;
        event.LineBuf = row.line;
        ThisEvent(event);
        EXPECT_EQ(event.EventTimeText, row.timeText);
        EXPECT_EQ(event.EventProgram, row.program);
        EXPECT_EQ(event.EventRepeat, row.repeat);
        EXPECT_EQ(event.EventParams, row.params);
        EXPECT_EQ(event.LineBuf, row.line) << "the line stays whole";
    }
}

TEST(ThisEvent, ARepeatThatIsNotAWholeNumberIsReported) {
    struct Row {
        const char* line;
        // The message quotes the field as it stands, so the blank that makes "15 " invalid shows.
        const char* message;
    } rows[] = {
        {"17:30,calc.exe,ten,", "'ten' is not a valid integer value"},
        {"17:30,calc.exe,15 ,", "'15 ' is not a valid integer value"},
        {"17:30,calc.exe,1.5,x,y", "'1.5' is not a valid integer value"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        ParsedEvent event;
        event.LineBuf = row.line;
        try {
            ThisEvent(event);
            // Without this, a line that raises no error would pass unnoticed.
            ADD_FAILURE() << "accepted";
        } catch (const ConvertError& error) {
            // The std::string makes this compare the text; two plain char pointers would be
            // compared by address.
            EXPECT_EQ(std::string(error.what()), row.message);
        }
    }
}

// The name must end in ".txt]" in any letter case, at the very end of the text, and starts after
// the last "[". What stands before it is kept to the byte, so "x [Memo.TXT]" leaves "x " with its
// blank.
TEST(SplitNoteReference, IsTheBracketedNameThatEndsTheParameters) {
    struct Row {
        const char* params;
        const char* proper;
        const char* noteName;
    } rows[] = {
        {"someone[note.txt]", "someone", "note.txt"},
        {"[note.txt]", "", "note.txt"},
        {"x [Memo.TXT]", "x ", "Memo.TXT"},
        {"x [Memo.Txt]", "x ", "Memo.Txt"},
        {"a[b] [note.txt]", "a[b] ", "note.txt"},
        {"--log=[out.txt] -v", "--log=[out.txt] -v", ""},
        {"--log=[out.txt] [6190900.txt]", "--log=[out.txt] ", "6190900.txt"},
        {"a.txt]b[c.txt]", "a.txt]b", "c.txt"},
        {"x [note.txt", "x [note.txt", ""},
        {"x note.txt]", "x note.txt]", ""},
        {"x note.txt] [y", "x note.txt] [y", ""},
        {"a,b[6192030.txt]", "a,b", "6192030.txt"},
        {"plain parameters", "plain parameters", ""},
        {"", "", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.params);
        const NoteReference reference = splitNoteReference(row.params);
        EXPECT_EQ(reference.params, row.proper);
        EXPECT_EQ(reference.noteName, row.noteName);
    }
}

// A repeat of "x" does not stop the name from being found here, though ThisEvent reports a repeat
// that is not a whole number.
TEST(NoteNameOf, IsTheReferenceAfterTheThirdCommaWhateverTheOtherFields) {
    const struct {
        const char* line;
        const char* name;
    } rows[] = {
        {" 09:00 AM    ,,0,[130900.txt]", "130900.txt"},
        {" 09:00 AM    ,,0,see [130900.txt] and [1130900.txt]", "1130900.txt"},
        {"05:00 PM    ,ZPTMAIL.EXE,0,a@b.c, d@e.f[6191700.txt]", "6191700.txt"},
        {" 7:3O AM,,0,[130730.txt]", "130730.txt"},
        {" 09:00 AM,,x,[130900.txt]", "130900.txt"},
        {" 09:00 AM,notepad,0,130900.txt", ""},
        {" 09:00 AM,[130900.txt]", "130900.txt"}, // as ThisEvent reads it: a line of two fields is all parameters
        {"", ""},
    };
    for (const auto& row : rows)
        EXPECT_EQ(noteNameOf(row.line), row.name) << row.line;
}
