#pragma once
// A fresh application state per test: temporary settings, the "No sound" device unless a
// test says otherwise, a scripted dialog double and the real windows on Qt's offscreen
// platform.
#include "about_window.h"
#include "audio_engine.h"
#include "command_dispatcher.h"
#include "cue_list_model.h"
#include "dialogs.h"
#include "editor_window.h"
#include "main_window.h"
#include "remote_control.h"
#include "show_controller.h"

#include <QAbstractItemView>
#include <QStringList>
#include <QTemporaryDir>
#include <deque>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>
#include <string>

class ScriptedDialogs : public DialogService {
  public:
    QStringList messages;      // every text shown or asked, in order
    std::deque<bool> answers;  // Yes/No answers; No when none is left
    std::deque<QString> files; // paths handed out by the file and folder dialogs
    QStringList titles;

    std::function<void()> onMessage; // runs while a message shows
    void showMessage(const QString& text) override {
        messages << text;
        if (onMessage) onMessage();
    }
    bool askYesNo(const QString& text, std::optional<QPoint>) override {
        messages << text;
        if (answers.empty()) return false;
        const bool a = answers.front();
        answers.pop_front();
        return a;
    }
    QStringList folders; // where each file or folder dialog started
    QString openFile(const QString& title, const QString&, const QString& folder) override {
        folders << folder;
        return next(title);
    }
    QString saveFile(const QString& title, const QString& folder) override {
        folders << folder;
        return next(title);
    }
    QString newFile(const QString& title, const QString&, const QString& folder) override {
        folders << folder;
        return next(title);
    }
    QString pickFolder(const QString& title, const QString& folder) override {
        folders << folder;
        return next(title);
    }

    // Progress windows: each text shown, and Cancel pressed once a window has been
    // asked `cancelAfterChecks` times whether it was cancelled (-1: never).
    QStringList progressTexts;
    int cancelAfterChecks = -1;
    int lastProgress = -1;
    std::unique_ptr<ProgressView> showProgress(const QString& text) override {
        progressTexts << text;
        struct View : ProgressView {
            ScriptedDialogs& d;
            int checks = 0;
            explicit View(ScriptedDialogs& dialogs) : d(dialogs) {}
            void setProgress(int permille) override { d.lastProgress = permille; }
            bool cancelled() override {
                return d.cancelAfterChecks >= 0 && ++checks > d.cancelAfterChecks;
            }
        };
        return std::make_unique<View>(*this);
    }

  private:
    QString next(const QString& title) {
        titles << title;
        if (files.empty()) return QString();
        QString f = files.front();
        files.pop_front();
        return f;
    }
};

// The window's control or timer named `name`; the test fails (and stops) when there is none.
template <class T> T* child(const QObject& window, const char* name) {
    T* found = window.findChild<T*>(QLatin1String(name));
    if (found == nullptr) throw std::logic_error(std::string("no control named ") + name);
    return found;
}

// The text a list shows in a cell.
inline QString cellText(const QAbstractItemView* view, int row, int column) {
    return view->model()->index(row, column).data().toString();
}

class AppFixture : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;
    // Writes a setting before the window starts.
    void setting(const QString& flatKey, const QVariant& value);
    QVariant storedSetting(const QString& flatKey);
    MainWindow& start(const QStringList& args = {"tambrel"});
    // Closes the main window the way the user does (close query and all).
    void closeWindow();
    void restart(const QStringList& args = {"tambrel"});
    // Drops the windows and the audio library (the cue list stays for inspection).
    void stop();
    QString file(const QString& name) const { return dir.filePath(name); }

    QTemporaryDir dir;
    QTemporaryDir settingsDir;
    QByteArray codePage = "CP1252"; // the cue file's, from the next start
    std::unique_ptr<CueListModel> cues;
    std::unique_ptr<tambrel::audio::AudioEngine> engine;
    std::unique_ptr<ShowController> show;
    std::unique_ptr<CommandDispatcher> commands;
    std::unique_ptr<RemoteControl> remote;
    ScriptedDialogs dialogs;
    std::unique_ptr<MainWindow> form;
    std::unique_ptr<CueEditor> cueEditor;
    std::unique_ptr<AboutWindow> aboutWindow;
};
