#pragma once

#include "library_entry.h"

#include <QAbstractListModel>
#include <QList>
#include <QSortFilterProxyModel>
#include <QtQml/qqmlregistration.h>

// The entry list as the Files page sees it: rows appear when the home screen redraws, in one range
// for all that the scan appended since the last redraw.
class EntryListModel final : public QAbstractListModel {
  Q_OBJECT
  QML_ANONYMOUS

 public:
  enum Role { TitleRole = Qt::UserRole + 1, ContentRole, ImageRole, BinaryRole, NegRole, PositionRole };

  explicit EntryListModel(const QList<LibraryEntry>& entries, QObject* parent = nullptr);

  [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
  [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
  [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

  // Brings the rows in line with the entry list; called at every redraw.
  void publish();

 private:
  const QList<LibraryEntry>& _entries;
  int _published = 0;
};

// While an entry plays, the Files page shows only that entry's card; otherwise every card.
class PlayingFilterModel final : public QSortFilterProxyModel {
  Q_OBJECT
  QML_ANONYMOUS

 public:
  explicit PlayingFilterModel(QAbstractItemModel* source, QObject* parent = nullptr);

  void setPlayingIndex(qint64 index);

 protected:
  [[nodiscard]] bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

 private:
  qint64 _playingIndex = -1;
};
