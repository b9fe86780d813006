#pragma once

#include <QFileDialog>
#include <QObject>

// The program's open dialog: Qt's own file dialog, modal to the whole program, with one file
// type and a file name that it keeps and starts from the next time.
class TOpenDialog : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString Title READ title WRITE setTitle)
    Q_PROPERTY(QString Filter READ filter WRITE setFilter)
    Q_PROPERTY(QString FileName READ fileName WRITE setFileName)

public:
    explicit TOpenDialog(QObject *owner = nullptr);

    QString title() const { return m_title; }
    void setTitle(const QString &title) { m_title = title; }
    // Pairs of a display name and a pattern, all separated by '|'.
    QString filter() const { return m_filter; }
    void setFilter(const QString &filter) { m_filter = filter; }
    QString fileName() const { return m_fileName; }
    void setFileName(const QString &fileName) { m_fileName = fileName; }

    // Runs the dialog; true when the user accepted a name, which fileName() then holds as a
    // full path.
    bool Execute();

    // The dialog's name filters for `filter`.
    static QStringList nameFilters(const QString &filter);

protected:
    TOpenDialog(QFileDialog::AcceptMode mode, QObject *owner);

private:
    QFileDialog::AcceptMode m_acceptMode;
    QString m_title;
    QString m_filter;
    QString m_fileName;
};
