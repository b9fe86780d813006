// Another program's drag of a file, as a file manager starts it: a grey window that, pressed,
// drags the address of the file given, offering a copy or a move (`copy-or-move`) or only a
// move (`move`), and proposing the move. It prints the action the drop target answered, as
// Qt's number, and stays to hand the target its data until it is ended.
//
//     quillbox-dragsource X Y URL copy-or-move|move
#include <QDrag>
#include <QGuiApplication>
#include <QMimeData>
#include <QPainter>
#include <QRasterWindow>
#include <QUrl>

#include <cstdio>

class DragSource : public QRasterWindow
{
public:
    DragSource(const QUrl &url, Qt::DropActions actions) : m_url(url), m_actions(actions) { }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter(this).fillRect(QRect(QPoint(), size()), Qt::gray);
    }
    void mousePressEvent(QMouseEvent *) override
    {
        auto *data = new QMimeData;
        data->setUrls({m_url});
        // The target asks for the data after exec() returns: the drag stays until the end.
        auto *drag = new QDrag(this);
        drag->setMimeData(data);
        const Qt::DropAction action = drag->exec(m_actions, Qt::MoveAction);
        std::printf("%d\n", int(action));
        std::fflush(stdout);
    }

private:
    QUrl m_url;
    Qt::DropActions m_actions;
};

int main(int argc, char *argv[])
{
    QGuiApplication application(argc, argv);
    const QStringList arguments = QGuiApplication::arguments();
    if (arguments.size() != 5)
        return 2;
    const Qt::DropActions actions = arguments.at(4) == QLatin1StringView("move")
        ? Qt::DropActions(Qt::MoveAction)
        : Qt::CopyAction | Qt::MoveAction;
    DragSource window(QUrl(arguments.at(3)), actions);
    window.setTitle(QStringLiteral("quillbox drag source"));
    window.setGeometry(arguments.at(1).toInt(), arguments.at(2).toInt(), 100, 100);
    window.show();
    return application.exec();
}
