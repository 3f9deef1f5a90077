#pragma once
// What the cue editor and the commands need from the window that shows the cue list: the
// selection and the guarded runner of file commands.
#include <QRect>
#include <QString>
#include <functional>

class CueListHost {
  public:
    virtual ~CueListHost() = default;
    virtual int selectedRow() const = 0;
    // The list's rows, and whether they hold a show's cues (not only emptied rows).
    virtual int rowCount() const = 0;
    virtual bool holdsShow() const = 0;
    // The list takes the keyboard.
    virtual void focusList() = 0;
    // Asks for cue `row` as the current cue, as a click on it does (the highlight follows);
    // false when it was refused.
    virtual bool chooseCue(int row) = 0;
    // Runs a command that changes the cue file; false (after the message) when it failed.
    virtual bool runFileCommand(const std::function<void()>& body) = 0;
    // Where the list's window is: the editor first opens over its middle.
    virtual QRect hostGeometry() const = 0;

  protected:
    CueListHost() = default;
    CueListHost(const CueListHost&) = default;
    CueListHost& operator=(const CueListHost&) = default;
};
