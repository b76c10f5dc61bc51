#pragma once

// Answers the main window's dialogs from queues, without showing anything, and records every
// question asked. An unexpected dialog (an empty queue) answers "cancelled" and is recorded.

#include "app/maindialogs.h"

#include <QQueue>
#include <QStringList>

class FakeDialogs : public MainDialogs {
public:
    QQueue<QString> files;   // openFile and saveFile
    QQueue<QString> folders; // chooseFolder
    QQueue<Answer> answers;  // question
    QQueue<QString> masks;   // selectMask
    QQueue<QString> pages;   // askPage

    QStringList asked;        // "openFile:<title>|<filter>", "chooseFolder:<title>|<caption>", ...
    QStringList messages;     // every message's text
    QStringList startFolders; // where each folder chooser and save dialog was to start
    QList<qint64> pageCounts;

    QString openFile(QWidget*, const QString& title, const QString& filter) override {
        asked << "openFile:" + title + "|" + filter;
        return files.isEmpty() ? QString() : files.dequeue();
    }
    QString saveFile(QWidget*, const QString& title, const QString& startFolder,
                     const QString& name, const QString& filter) override {
        asked << "saveFile:" + title + "|" + name + "|" + filter;
        startFolders << startFolder;
        return files.isEmpty() ? QString() : files.dequeue();
    }
    QString chooseFolder(QWidget*, const QString& title, const QString& caption,
                         const QString& startFolder) override {
        asked << "chooseFolder:" + title + "|" + caption;
        startFolders << startFolder;
        return folders.isEmpty() ? QString() : folders.dequeue();
    }
    void message(QWidget*, const QString& text) override { messages << text; }
    Answer question(QWidget*, const QString& title, const QString& text) override {
        asked << "question:" + title + "|" + text;
        return answers.isEmpty() ? Answer::Cancel : answers.dequeue();
    }
    QString selectMask(QWidget*) override {
        asked << "selectMask";
        return masks.isEmpty() ? QStringLiteral("**ANUL**") : masks.dequeue();
    }
    QString askPage(QWidget*, qint64 pageCount) override {
        asked << "askPage";
        pageCounts << pageCount;
        return pages.isEmpty() ? QStringLiteral("**ANUL**") : pages.dequeue();
    }
};
