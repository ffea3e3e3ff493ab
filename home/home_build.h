#pragma once

#include "home_state.h"

// The home screen state as the program makes it, with the builders of its two pages. The screen
// is handed one; it makes none of its own.
class MyHomeStateBuilder : public MyHomePageState {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("the program's start makes the home screen's state")

 public:
  using MyHomePageState::MyHomePageState;

  [[nodiscard]] QUrl getBodyFiles() const override;
  [[nodiscard]] QUrl getBodyInfos() const override;

  // A tap on the card at `position`: its negative variant while the negative-polarity flag is
  // set at that moment, else its waveform file.
  Q_INVOKABLE void _onCardTapped(qint64 position);
};
