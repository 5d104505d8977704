#pragma once
// Copies files from source streams to destination streams on a worker thread while the calling main
// thread waits in the modal wait: the copy's window disabled, the windows painted, and a copy that
// moves nothing for a minute cancelled and, if it hangs, abandoned with its result dropped. A progress
// dialog appears once the copy is expected to need three more seconds; with several destinations the
// user is asked before an existing file is replaced. The attachment-saving commands copy with
// DoProgressFileCopy.
#include "Client/ClientContentViews/CopyThread.h"

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class CApiFileStream;
class QWidget;

using FileStreamList = std::vector<std::shared_ptr<CApiFileStream>>;

// The outcome of a list copy: the names and error numbers of the pair that failed (empty and 0 when
// none did, also after a cancel in the overwrite question).
class CCopyState
{
public:
    const QString& sourceFile() const { return m_strSrcFile; }
    void setSourceFile(const QString& name) { m_strSrcFile = name; }
    const QString& destinationFile() const { return m_strDstFile; }
    void setDestinationFile(const QString& name) { m_strDstFile = name; }
    int32_t errnoSrc() const { return m_errno_src; }
    void setErrnoSrc(int32_t value) { m_errno_src = value; }
    int32_t errnoDst() const { return m_errno_dst; }
    void setErrnoDst(int32_t value) { m_errno_dst = value; }

private:
    QString m_strSrcFile;
    QString m_strDstFile;
    int32_t m_errno_src = 0;
    int32_t m_errno_dst = 0;
};

class CStreamCopyThread final : public CBaseCopyThread
{
public:
    enum class OverwriteAnswer { Overwrite, OverwriteAll, Skip, Cancel };

    CStreamCopyThread() = default;
    ~CStreamCopyThread() override;

    // The lists may be filled from any thread before start(); a null stream adds nothing.
    void addSource(std::shared_ptr<CApiFileStream> stream);
    void addDestination(std::shared_ptr<CApiFileStream> stream);
    void addFileTime(uint64_t time);
    // The name every file shows in the progress text; empty: each destination's own file name.
    void setDisplayString(const QString& text);
    QString displayString() const;
    void setOverwritePrompt(bool prompt) { m_fOverwritePrompt = prompt; }
    bool overwritePrompt() const { return m_fOverwritePrompt; }
    size_t sourceCount() const;
    size_t destinationCount() const;
    size_t fileTimeCount() const;

    // After the end: true when every pair was copied or skipped.
    bool exitStatus() const { return m_fExitStatus; }
    // The names (getName) of the pair that failed.
    const QString& errorFileSource() const { return m_strErrSrcFile; }
    const QString& errorFileDestination() const { return m_strErrDestFile; }

protected:
    void main() override;

private:
    // Asks on the main thread whether the existing destination is to be replaced.
    OverwriteAnswer askOverwrite(CApiFileStream& destination, CApiFileStream& source);

    mutable std::mutex m_Lock;
    FileStreamList m_arrSources;
    FileStreamList m_arrDests;
    std::vector<uint64_t> m_arrFileTimes;
    QString m_strDisplay;
    QString m_strErrDestFile;
    QString m_strErrSrcFile;
    bool m_fExitStatus = false;
    bool m_fOverwritePrompt = false;
};

// Copies pair i of the lists for every index of the sources, with the file time of the same index, and
// waits for the end. Asks before overwriting when there is more than one destination. Fills the result
// and answers whether every pair was copied or skipped. The window is not used.
bool DoProgressFileCopy(QWidget* window, const FileStreamList& sources, const FileStreamList& destinations,
                        const std::vector<uint64_t>& fileTimes, CCopyState& result);
// One pair without a question; `display` (when not empty) is the name the progress text shows. The
// window becomes the thread's parent window.
bool DoProgressFileCopy(QWidget* window, std::shared_ptr<CApiFileStream> source,
                        std::shared_ptr<CApiFileStream> destination, uint64_t fileTime, const QString& display);
// The same with the file time as a date (whole seconds since 1970).
bool DoProgressFileCopy(QWidget* window, std::shared_ptr<CApiFileStream> source,
                        std::shared_ptr<CApiFileStream> destination, const QDateTime& fileTime,
                        const QString& display);
