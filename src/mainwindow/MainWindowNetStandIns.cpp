// Stand-ins for the replication worker, the network server, automatic replication and opening an
// unused blob, whose real operations are built alongside; the database and ID commands call them
// by their final names so they need no change when the real ones arrive.
#include "mainwindow/MainWindow.h"

#include "mainwindow/KbInfoDialog.h"

// Whether the replication worker runs (the worker's thread handle is set).
bool MainWindow::isWorkerRunning() const
{
    return false;
}

// Cancels and joins a running worker, logging "Replikation abgebrochen".
void MainWindow::cancelReplication()
{
}

// Whether the embedded network server runs.
bool MainWindow::isNetRunning() const
{
    return false;
}

// Stops the network server.
void MainWindow::stopNet()
{
}

// Starts the network server with the current ID when the folder offers databases.
void MainWindow::startNet()
{
}

// Rescans the folder and starts or stops the server as it now requires.
void MainWindow::updateNetOffer()
{
}

// Sets the deadline of the automatic replication after a change (afterSaveReplication).
void MainWindow::scheduleReplicationAfterChange()
{
}

// Writes a temporary copy of the blob and hands it to the system.
void MainWindow::openUnusedBlob(const KbUnusedBlob&)
{
    if (admin.kbInfoDialog) {
        admin.kbInfoDialog->setStatus("Nicht geöffnet: noch nicht verfügbar");
    }
}
