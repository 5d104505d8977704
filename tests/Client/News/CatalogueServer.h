#pragma once
// A loopback HTTP server for the feed catalogue: answers every GET with one fixed body and notes the
// request lines it saw.
#include <QByteArray>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>

class CatalogueServer : public QObject
{
public:
    QByteArray body;
    QStringList requests;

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
                    requests.append(QString::fromLatin1(buffer->left(buffer->indexOf("\r\n"))));
                    buffer->clear();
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
