#pragma once

namespace zeptora {

// Qt tells screen readers each character typed into or deleted from a line edit, a password's too:
// Orca then speaks the password as it is typed. From the first call on, the text of such a change in
// a line edit that hides its text reaches them as the line edit shows it (a bullet a character, or
// nothing). Once per application is enough; later calls do nothing.
void hideHiddenTextChanges();

} // namespace zeptora
