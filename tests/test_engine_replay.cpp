// The headless replay, /play: the same run gives the same saved game, which
// the editor's reader reads back; a text window opened is named on a line
// of its own; what goes wrong is said on standard error with the status.
#include <gtest/gtest.h>

#include <cerrno>
#include <sstream>

#include "app/app.h"
#include "support.h"
#include "support/game.h"

namespace {

class PlayCommandTest : public TempDirTest {
 protected:
  struct Run {
    int status;
    std::string out, err;
  };
  Run play(const std::string &arguments) {
    std::ostringstream out, err;
    const std::string text = "/play " + arguments;
    EXPECT_TRUE(isPlayArgument(normaliseArgument(text)));
    const int status = playCommand(text, out, err);
    return {status, out.str(), err.str()};
  }
  // A world of a title board and a board where a lion hunts the player.
  void writeHuntWorld(const std::string &file = "HUNT.ZZT") {
    SceneBoard b;
    b.params(b.add(30, 5, 41, 0x0C), 3);
    b.tile(8, 5, 7, 0x0B);
    writeBytes(file, sceneWorld({b}));
  }
};

TEST_F(PlayCommandTest, TheSameRunGivesTheSameSavedGameAndTheReaderReadsIt) {
  writeHuntWorld();
  const std::string args = "hunt --seed 4660 --ticks 600 --keys 0:right,2:right,4:right,40:up,41:up --save ";
  const Run first = play(args + "one.sav"), second = play(args + "two.sav");
  EXPECT_EQ(first.status, 0);
  EXPECT_EQ(first.err, "");
  EXPECT_EQ(second.status, 0);
  const Bytes a = readBytes("one.sav"), b = readBytes("two.sav");
  ASSERT_FALSE(a.empty());
  EXPECT_EQ(a, b);
  EXPECT_EQ(first.out, second.out);
  std::vector<BoardRecord> boards;
  WorldHeader header;
  ASSERT_EQ(decodeWorldBytes(a, "one.sav",
                             [&](const WorldHeader &h, int, BoardRecord &r, const ProgramTexts &) {
                               header = h;
                               boards.push_back(r);
                             }),
            "");
  ASSERT_EQ(boards.size(), 2u);
  EXPECT_EQ(header.i16(WorldHeader::StartBoard), 1);
  EXPECT_EQ(header.i16(WorldHeader::Gems), 1);  // the gem on its way
  EXPECT_EQ(header.u8(WorldHeader::SavedGame), 1);
  // Another seed, another game: the lion, still on its way, is elsewhere.
  EXPECT_EQ(play("hunt --seed 4660 --ticks 40 --keys 0:right --save three.sav").status, 0);
  EXPECT_EQ(play("hunt --seed 4661 --ticks 40 --keys 0:right --save four.sav").status, 0);
  EXPECT_NE(readBytes("three.sav"), readBytes("four.sav"));
}

TEST_F(PlayCommandTest, BoardSpeedAndKeysFromAFile) {
  writeHuntWorld();
  writeBytes("keys.txt", Bytes{'0', ':', 'r', 'i', 'g', 'h', 't', '\n'});
  EXPECT_EQ(play("HUNT 0 --seed 1 --ticks 10 --speed 8 --keys keys.txt --save t.sav").status, 0);
  GameState g;
  ASSERT_EQ(loadGame(g, readBytes("t.sav"), "t.sav"), "");
  EXPECT_EQ(g.returnBoard, 0);
  EXPECT_EQ(play("hunt --seed 1 --ticks 10 --keys keys.txt --save u.sav").status, 0);
  GameState h;
  ASSERT_EQ(loadGame(h, readBytes("u.sav"), "u.sav"), "");
  EXPECT_EQ(h.returnBoard, 1);
  // The key of the file was typed: the player stepped east.
  startPlay(h, -1, 1);
  EXPECT_EQ(h.board.stats[0].x, 6);
}

TEST_F(PlayCommandTest, AGameSavedInPlayLandsBesideTheWorld) {
  writeHuntWorld();
  const Run r = play("hunt --seed 9 --ticks 20 --keys 0:right,4:s,5:m,6:e,7:enter --save end.sav");
  EXPECT_EQ(r.status, 0);
  const Bytes me = readBytes("ME.SAV");
  ASSERT_FALSE(me.empty());
  EXPECT_EQ(decodeWorldBytes(me, "ME.SAV"), "");
}

TEST_F(PlayCommandTest, AWindowOpenedIsNamedWithItsTick) {
  // A scroll of two lines, read on the pause's first move: its window opens
  // at tick 0, its read at tick 1 finds no key and closes it, and the
  // player stays where it stood.  A named one after it, read with a key.
  SceneBoard b;
  b.add(6, 5, 10, 0x0F, 1, "Hello\rWorld\r");
  b.add(5, 6, 10, 0x0F, 1, "@Note\rOne\rTwo\r");
  writeBytes("READ.ZZT", sceneWorld({b}));
  const Run r = play("read --seed 3 --ticks 30 --keys 0:right,10:down,11:enter --save end.sav");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, "0 Scroll\n10 Note\n");
  GameState g;
  ASSERT_EQ(loadGame(g, readBytes("end.sav"), "end.sav"), "");
  unpackBoard(g, 1);
  EXPECT_EQ(g.board.statCount, 0);  // both scrolls were read and are gone
  EXPECT_EQ(g.board.stats[0].x, 5);
  EXPECT_EQ(g.board.stats[0].y, 5);
}

TEST_F(PlayCommandTest, AFailedSaveInPlayOpensTheGamesErrorWindow) {
  writeHuntWorld();
  // The save in play fails, which opens the game's error window; the save
  // at the end fails as well.
  writeFault = WriteFault{0, ENOSPC};
  const Run r = play("hunt --seed 9 --ticks 20 --keys 0:right,4:s,5:enter --save end.sav");
  EXPECT_EQ(r.out, "5 Error\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("end.sav"), std::string::npos) << r.err;
}

TEST_F(PlayCommandTest, ErrorsAndUsage) {
  writeHuntWorld();
  writeBytes("BROKEN.ZZT", Bytes{0xFF, 0xFF, 0, 0, 1});
  struct Case {
    std::string args;
    int status;
    std::string err;
  };
  const std::string usage =
      "Usage: TOLVEK /PLAY name [board] [--seed s] [--speed v]\n"
      "       TOLVEK /PLAY name [board] --seed s --ticks n [--speed v] [--keys script] --save out.SAV\n";
  // Without --ticks, --keys and --save the world is played in the
  // terminal, which the tests do not have.
  const std::string noTerminal = std::string(NeedsTerminal) + "\n";
  const std::vector<Case> cases = {
      {"nothere --seed 1 --ticks 5 --save x.sav", 1, "File not found: NOTHERE.ZZT\n"},
      {"hunt.zzt --seed 1 --ticks 5 --save x.sav", 1,
       "File not found: HUNT.ZZT.ZZT (name the world without .ZZT: tolvek /play HUNT)\n"},
      {"broken --seed 1 --ticks 5 --save x.sav", 1, "Unexpected end of file: BROKEN.ZZT\n"},
      {"hunt 7 --seed 1 --ticks 5 --save x.sav", 1, "HUNT.ZZT has no board 7\n"},
      {"hunt --ticks 5 --save x.sav", 2, usage},
      {"hunt --seed 1 --save x.sav", 2, usage},
      {"hunt --seed 1 --ticks 5", 2, usage},
      {"hunt", 1, noTerminal},
      {"hunt 0 --seed 3 --speed 8", 1, noTerminal},
      {"nothere", 1, "File not found: NOTHERE.ZZT\n"},
      {"hunt 7", 1, "HUNT.ZZT has no board 7\n"},
      {"hunt --speed 9", 2, "The speed is a number from 0 to 8\n"},
      {"hunt 1 2", 2, usage},
      {"hunt --keys 0:up", 2, usage},
      {"hunt --save x.sav", 2, usage},
      {"--seed 1 --ticks 5 --save x.sav", 2, usage},
      {"hunt --seed 1 --ticks 5 --save x.sav --color 3", 2, usage},
      {"hunt --seed 1 --ticks 5 --save", 2, usage},
      {"hunt --seed 1 --ticks 5 --speed 9 --save x.sav", 2, "The speed is a number from 0 to 8\n"},
      {"hunt --seed 4294967296 --ticks 5 --save x.sav", 2, "The seed is a number from 0 to 4294967295\n"},
      {"hunt --seed 1 --ticks -5 --save x.sav", 2, "The ticks are a number from 0 to 999999999\n"},
      {"hunt --seed 1 --ticks 5 --keys 3:jump --save x.sav", 2, "Unknown key in the key script: jump\n"},
  };
  for (const Case &c : cases) {
    const Run r = play(c.args);
    EXPECT_EQ(r.status, c.status) << c.args;
    EXPECT_EQ(r.err, c.err) << c.args;
    EXPECT_EQ(r.out, "") << c.args;
  }
  EXPECT_FALSE(fileExists("x.sav"));
  // A script with blanks after its commas is one script.
  EXPECT_EQ(play("hunt --seed 1 --ticks 30 --keys 0:right, 2:right, 4:right --save c.sav").status, 0);
  EXPECT_EQ(play("hunt --seed 1 --ticks 30 --keys 0:right,2:right,4:right --save d.sav").status, 0);
  EXPECT_EQ(readBytes("c.sav"), readBytes("d.sav"));
  // A hexadecimal seed is the same seed.
  EXPECT_EQ(play("hunt --seed 0x1234 --ticks 300 --save a.sav").status, 0);
  EXPECT_EQ(play("hunt --seed 4660 --ticks 300 --save b.sav").status, 0);
  EXPECT_EQ(readBytes("a.sav"), readBytes("b.sav"));
}

TEST(PlayCommand, IsDispatchedFromTheCommandLine) {
  EXPECT_TRUE(isPlayArgument("/PLAY"));
  EXPECT_TRUE(isPlayArgument("/PLAY TOWN"));
  EXPECT_FALSE(isPlayArgument("/PLAYER"));
  EXPECT_FALSE(isPlayArgument("TOWN"));
}

}  // namespace
