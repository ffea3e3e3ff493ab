#pragma once

#include "home_state.h"

// The home screen state as the screen creates it, with the builders of its two pages.
class MyHomeStateBuilder : public MyHomePageState {
  Q_OBJECT
  QML_ELEMENT

 public:
  explicit MyHomeStateBuilder(QObject* parent = nullptr);

  [[nodiscard]] QUrl getBodyFiles() const override;
  [[nodiscard]] QUrl getBodyInfos() const override;

  // A tap on the card at `position`: its negative variant while the negative-polarity flag is
  // set at that moment, else its waveform file.
  Q_INVOKABLE void _onCardTapped(qint64 position);
};
