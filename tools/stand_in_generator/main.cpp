// The stand-in generator as a program: listens on ADDRESS:PORT and records each stream it
// receives, for end-to-end runs of the program and for benchmarks.

#include "stand_in_generator.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>
#include <cstdlib>
#include <map>

namespace {
// The keys are what --behaviour accepts. The option's help text below spells them out again, so a
// new entry has to be added in both places.
const std::map<QString, StandInGenerator::Behaviour> behaviours = {
    {QStringLiteral("record"), StandInGenerator::Behaviour::Record},
    {QStringLiteral("refuse"), StandInGenerator::Behaviour::Refuse},
    {QStringLiteral("reset"), StandInGenerator::Behaviour::ResetMidStream},
    {QStringLiteral("never-read"), StandInGenerator::Behaviour::NeverRead},
    {QStringLiteral("half-close"), StandInGenerator::Behaviour::HalfCloseAtOnce},
    {QStringLiteral("reply-then-half-close"), StandInGenerator::Behaviour::ReplyThenHalfClose},
};

// Ends the process with status 2. Because it never returns, main can use the values it has checked
// without an else branch.
[[noreturn]] void failWith(const QString& message) {
  QTextStream(stderr) << message << Qt::endl;
  std::exit(2);
}
}  // namespace

int main(int argc, char* argv[]) {
  QCoreApplication application(argc, argv);
  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral(
      "Stands in for the signal generator: records every stream it receives. Prints "
      "\"listening on ADDRESS:PORT\" once it takes connections, then one line per connection "
      "taken and one per stream."));
  parser.addHelpOption();
  parser.addPositionalArgument(QStringLiteral("address:port"),
                               QStringLiteral("where to listen; port 0: any"));
  const QCommandLineOption behaviourOption(
      QStringLiteral("behaviour"),
      QStringLiteral(
          "record (default), refuse, reset, never-read, half-close or reply-then-half-close"),
      QStringLiteral("name"), QStringLiteral("record"));
  const QCommandLineOption intoOption(QStringLiteral("into"),
                                      QStringLiteral("write stream N to FOLDER/000N.bin"),
                                      QStringLiteral("folder"));
  const QCommandLineOption streamsOption(QStringLiteral("streams"),
                                         QStringLiteral("exit after this many streams (0: never)"),
                                         QStringLiteral("count"), QStringLiteral("0"));
  parser.addOptions({behaviourOption, intoOption, streamsOption});
  // Handles --help and malformed options itself by exiting, so the code below sees only a command
  // line that parsed.
  parser.process(application);

  const QStringList positional = parser.positionalArguments();
  // Splitting at the last colon keeps the colons of an IPv6 address: "::1:9000" gives address
  // "::1" and port 9000. With no argument, value(0) is an empty string and colon is -1, so
  // positional[0] is not touched.
  const qsizetype colon = positional.value(0).lastIndexOf(u':');
  bool portIsNumber = false;
  const uint port = colon < 0 ? 0 : positional[0].mid(colon + 1).toUInt(&portIsNumber);
  const QHostAddress address(colon < 0 ? QString() : positional[0].left(colon));
  // A missing colon leaves portIsNumber false and is rejected here too. The range check must come
  // before the cast to quint16, which would turn 70000 into 4464.
  if (positional.size() != 1 || address.isNull() || !portIsNumber || port > 65535)
    failWith(QStringLiteral("expected one ADDRESS:PORT with a numeric address"));
  const auto behaviour = behaviours.find(parser.value(behaviourOption));
  if (behaviour == behaviours.end())
    failWith(QStringLiteral("unknown behaviour ") + parser.value(behaviourOption));
  const int streamsToExitAfter = parser.value(streamsOption).toInt();

  StandInGenerator generator(behaviour->second);
  // Without --into only sizes are kept, so memory does not grow with the length of the streams in
  // a long benchmark. This precedes start() because the choice is consulted for every connection
  // taken.
  generator.keep(parser.isSet(intoOption) ? StandInGenerator::Keeping::InFolder
                                          : StandInGenerator::Keeping::SizeOnly,
                 parser.value(intoOption));
  QTextStream out(stdout);
  int streamsEnded = 0;
  const auto countEnded = [&] {
    // Recorded and lost streams both count. With --streams 2 the first leaves the count at 1 and
    // the second quits; with 0 the count, already 1 at the first stream, does not match and the
    // program keeps running.
    if (++streamsEnded == streamsToExitAfter)
      QCoreApplication::quit();
  };
  // The handlers hold references to locals of main, which stay alive until exec() has returned.
  // Qt::endl flushes every line, so a program reading through a pipe sees it at once.
  QObject::connect(&generator, &StandInGenerator::connectionTaken,
                   [&](int number) { out << "connection " << number << " taken" << Qt::endl; });
  QObject::connect(&generator, &StandInGenerator::streamRecorded,
                   [&](int number, qint64 size, double seconds) {
                     out << "stream " << number << ": " << size << " bytes in "
                         << QString::number(seconds, 'f', 6) << " s" << Qt::endl;
                     countEnded();
                   });
  QObject::connect(&generator, &StandInGenerator::streamLost,
                   [&](int number, const QString& reason) {
                     out << "stream " << number << " lost: " << reason << Qt::endl;
                     countEnded();
                   });
  if (!generator.start(address, quint16(port)))
    failWith(QStringLiteral("cannot take ") + positional[0] + QStringLiteral(": ") +
             generator.errorString());
  // Asks the generator for the port instead of printing the argument, so that with port 0 the
  // reader learns which one the system chose.
  out << "listening on " << address.toString() << ':' << generator.port() << Qt::endl;
  return QCoreApplication::exec();
}
