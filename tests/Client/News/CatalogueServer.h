#pragma once
// A loopback HTTP server for the feed catalogue and feeds: answers a GET with the whole answer given
// for its path, else with one fixed body, and notes the request lines it saw.
#include <QByteArray>
#include <QHash>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>

class CatalogueServer : public QObject
{
public:
    QByteArray body;
    // Whole answers (status line, header and body) by request path.
    QHash<QByteArray, QByteArray> answers;
    QStringList requests;

    static QByteArray ok(const QByteArray& content)
    {
        return "HTTP/1.1 200 OK\r\nContent-Type: application/rss+xml\r\nConnection: close\r\nContent-Length: " +
               QByteArray::number(content.size()) + "\r\n\r\n" + content;
    }

    CatalogueServer()
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                auto* buffer = new QByteArray;
                connect(socket, &QTcpSocket::disconnected, socket, [socket, buffer] {
                    delete buffer;
                    socket->deleteLater();
                });
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
                    buffer->append(socket->readAll());
                    if (!buffer->contains("\r\n\r\n"))
                        return;
                    const QByteArray line = buffer->left(buffer->indexOf("\r\n"));
                    requests.append(QString::fromLatin1(line));
                    buffer->clear();
                    if (const QByteArray path = line.split(' ').value(1); answers.contains(path)) {
                        socket->write(answers.value(path));
                        socket->disconnectFromHost();
                        return;
                    }
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nConnection: close\r\nContent-Length: " +
                                  QByteArray::number(body.size()) + "\r\n\r\n" + body);
                    socket->disconnectFromHost();
                });
            }
        });
    }
    QString address() const { return QStringLiteral("http://127.0.0.1:%1/catalogue/").arg(m_server.serverPort()); }
    quint16 port() const { return m_server.serverPort(); }

private:
    QTcpServer m_server;
};
