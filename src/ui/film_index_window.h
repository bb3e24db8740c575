#pragma once
#include <QDialog>
#include <QElapsedTimer>
#include <QString>
#include <QStringList>
#include <memory>

class QLabel;
class QProgressBar;
class QPushButton;

namespace enc {

class WorkJob;
namespace media {
struct FilmProjectResult;
}

// The small window shown while a DVD film (.vob, .mpg, .m2v files or a title set) is indexed into
// a DVD2AVI project before it opens. The indexing runs as a job on a thread of its own; the window
// does not block the others. Cancel, Escape and the close button stop it; exactly one of indexed, failed or
// cancelled follows each start. Its texts come from the language file's section "IndexProgress".
class FilmIndexWindow : public QDialog {
    Q_OBJECT
public:
    static inline const QString section = QStringLiteral("IndexProgress");

    explicit FilmIndexWindow(QWidget* parent = nullptr);
    // Stops a running indexing and waits for it.
    ~FilmIndexWindow() override;

    // Translates and shows the window and starts indexing INPUTS (one film, in order); the
    // project goes beside the film or in CACHE_FOLDER. Returns at once; ignored while running.
    void start(const QStringList& inputs, const QString& cacheFolder);
    bool isRunning() const { return job_ != nullptr; }
    // Asks the running indexing to stop; cancelled follows when it has.
    void cancel();

    QLabel* Label1;  // the film's files
    QProgressBar* ProgressBar1;
    QPushButton* Cancelar;
    // Hidden labels holding translatable wording (%1 stands for the film's files).
    QLabel* IndexingFormat;
    QLabel* CancellingText;
    QLabel* FailedMessage;  // the first line of the message after a failed indexing

signals:
    void indexed(const QString& projectPath);
    void failed(const QString& reason);
    void cancelled();
    // The bar moved (tests wait for it).
    void progressShown(int percent);

protected:
    void reject() override;
    void closeEvent(QCloseEvent* event) override;

private:
    void showProgress();
    void workerDone();

    std::unique_ptr<WorkJob> job_;
    std::shared_ptr<media::FilmProjectResult> result_;  // written by the job, read when it has ended
    QStringList inputs_;
    QElapsedTimer clock_;
};

}  // namespace enc
