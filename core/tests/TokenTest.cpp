// Unit pieces: the allowance by weather, the waypoints of a move past own pieces, the direction
// helpers and the pictures by state.
#include <cmath>

#include "core/tests/PositionFixture.h"

namespace talver::testing {
namespace {

class TokenTest : public PositionTest {};

struct AllowanceCase {
    int id;
    Weather weather;
    int distance;
};

// The weather is passed straight to the piece, so the game's own weather does not have to change.
// Piece 122 goes through 2, 1, 2, 2: the allowance is set anew each time, and the lower snow value
// does not carry over.
TEST_F(TokenTest, AllowanceByWeatherAndType) {
    const AllowanceCase cases[] = {
        {122, Weather::Cloudy, 2}, {122, Weather::Snow, 1},   {122, Weather::Cold, 2},
        {122, Weather::Fog, 2},    {101, Weather::Cloudy, 2}, {101, Weather::Snow, 1},
        {101, Weather::Cold, 1},   {101, Weather::Fog, 2},    {127, Weather::Snow, 3},
        {127, Weather::Cold, 3},   {127, Weather::Fog, 4},    {123, Weather::Cold, 2},
        {123, Weather::Cloudy, 3}, {125, Weather::Snow, 2},   {151, Weather::Snow, 0},
    };
    for (const AllowanceCase& c : cases) {
        Token& token = TokenOf(pair->Host(), c.id);
        token.SetOnBeginStep(false, false, c.weather);
        EXPECT_EQ(token.Distance, c.distance) << c.id << " in " << Name(c.weather);
    }
}

// The match starts in cloudy weather, yet 122 has 1, its snow value in the table above, until the
// pass. Only then does it get the cloudy value of 2, on both devices.
TEST_F(TokenTest, PiecesAreCreatedWithTheOpeningAllowance) {
    SetWeather(Weather::Cloudy);
    OnBoth([](Device& d) { d.game.StartMultiplayerGame(); });
    for (Device* d : {&pair->Host(), &pair->Client()}) {
        EXPECT_EQ(TokenOf(*d, 122).Distance, 1) << "snow allowance until the phase changes";
    }
    ASSERT_TRUE(PlayerInput::Press(Rkka(), "btnPass"));
    ExpectInSync();
    for (Device* d : {&pair->Host(), &pair->Client()}) EXPECT_EQ(TokenOf(*d, 122).Distance, 2);
}

// Where a waypoint lies: a hex centre or its top or bottom corner.
enum class At { Centre, Top, Bottom };
struct Waypoint {
    int hex;
    At at;
};

// The expected waypoints leave out the start hex and end with the centre of the target.
struct WaypointCase {
    const char* name;
    int mover;
    int start;
    std::vector<std::pair<int, int>> own;  // own pieces on the way: id, hex
    int target;
    std::vector<Waypoint> waypoints;
};

class WaypointTest : public PositionTest, public ::testing::WithParamInterface<WaypointCase> {};

TEST_P(WaypointTest, OwnPiecesArePassedByTheirCorners) {
    const WaypointCase& c = GetParam();
    // All pieces are placed before Refresh, and the route length is checked before the tap, so an
    // unreachable target shows up there and not as a wrong waypoint.
    Place(c.mover, c.start);
    for (const auto& [id, hex] : c.own) Place(id, hex);
    Refresh();
    ASSERT_TRUE(PlayerInput::TapToken(Rkka(), c.mover));
    ASSERT_GT(HexAt(Rkka(), c.target).RouteLength, 0);
    ASSERT_TRUE(PlayerInput::TapHex(Rkka(), c.target));
    pair->Advance(DevicePair::FRAME_SECONDS * 1000);  // the order reaches the other device

    for (Device* d : {&pair->Host(), &pair->Client()}) {
        const std::vector<Vector3>& stack = PictureOf(*d, c.mover).route;  // next at the back
        ASSERT_EQ(stack.size(), c.waypoints.size());
        for (size_t i = 0; i < c.waypoints.size(); ++i) {
            const Waypoint& w = c.waypoints[i];
            Vector2 p = Functions::HexToPixel(w.hex);
            // Y grows upwards, so the top corner lies half a hex height above the centre and the
            // bottom corner the same distance below.
            if (w.at == At::Top) p.y += Functions::HexHeight / 2;
            if (w.at == At::Bottom) p.y -= Functions::HexHeight / 2;
            // The route is a stack, so the expected list is matched from its end: with three
            // waypoints, number 0 is at index 2 and number 2 at index 0.
            const Vector3& got = stack[stack.size() - 1 - i];
            EXPECT_NEAR(got.x, p.x, 0.5f) << "waypoint " << i;
            EXPECT_NEAR(got.y, p.y, 0.5f) << "waypoint " << i;
        }
    }
    ExpectInSync();
    // Read on the other device, not on the one that was tapped, so the order must have arrived and
    // been carried out there too.
    EXPECT_EQ(Germany().game.HexOf(TokenOf(Germany(), c.mover)), c.target);
    EXPECT_TRUE(TokenOf(Germany(), c.mover).WasMove);
}

// A free hex is crossed at its centre, one with an own piece at a corner. Going straight on takes
// the top corner. On a turn the corner is on the inner side: from 88 through 89, turning right to
// 105 passes the bottom corner, and turning left to 74 passes the top one.
INSTANTIATE_TEST_SUITE_P(
    Moves, WaypointTest,
    ::testing::Values(
        WaypointCase{"StraightPastOne",
                     127,
                     87,
                     {{101, 89}},
                     90,
                     {{88, At::Centre}, {89, At::Top}, {90, At::Centre}}},
        WaypointCase{
            "TurnRightPastOne", 123, 88, {{101, 89}}, 105, {{89, At::Bottom}, {105, At::Centre}}},
        WaypointCase{
            "TurnLeftPastOne", 123, 88, {{101, 89}}, 74, {{89, At::Top}, {74, At::Centre}}},
        WaypointCase{"StraightPastTwo",
                     127,
                     87,
                     {{101, 88}, {102, 89}},
                     90,
                     {{88, At::Top}, {89, At::Top}, {90, At::Centre}}}),
    [](const auto& info) { return std::string(info.param.name); });

// The direction is that of the step before; the turn tells on which side of it the step between
// the two hexes lies.
struct TurnCase {
    int from, to;
    Direct direct;
    Token::Offset turn;
};

// The same step gives different turns depending on the one before: 90 to 91 is a step east, which
// is right after NE but straight on after E.
TEST(TokenDirectionTest, RelativeTurn) {
    const TurnCase cases[] = {
        {90, 91, Direct::NE, Token::Offset::right},  // NE then E
        {90, 75, Direct::E, Token::Offset::left},    // E then NE
        {90, 91, Direct::E, Token::Offset::center},  // straight on
        {90, 106, Direct::E, Token::Offset::right},  // E then SE
        {90, 89, Direct::NW, Token::Offset::left},   // NW then W
        {90, 74, Direct::W, Token::Offset::right},   // W then NW
    };
    for (const TurnCase& c : cases) {
        EXPECT_EQ(Token::GetRelVector(c.from, c.to, c.direct), c.turn)
            << c.from << " to " << c.to << " after " << Name(c.direct);
    }
    // 105 lies south-west of 90, two hex sides away from straight on after E. Only one side to the
    // left or right is accepted; a sharper turn throws an error naming both hexes and the
    // direction.
    try {
        Token::GetRelVector(90, 105, Direct::E);
        ADD_FAILURE() << "a sharp turn passed";
    } catch (const RulesError& e) {
        EXPECT_STREQ(e.what(),
                     "Перемещение производится не в соседнем направлении с 90 в 105 при векторе E");
    }
}

TEST(TokenDirectionTest, AbsoluteDirection) {
    // The six neighbours of 90 differ from it by +1, +16, +15, -1, -16 and -15, one number for
    // each direction.
    const std::pair<int, Direct> cases[] = {{91, Direct::E}, {106, Direct::SE}, {105, Direct::SW},
                                            {89, Direct::W}, {74, Direct::NW},  {75, Direct::NE}};
    for (const auto& [to, direct] : cases) EXPECT_EQ(Token::GetAbsVector(90, to), direct) << to;
    try {
        // A difference of 2 belongs to no neighbour, so it is an error and is not rounded to east.
        Token::GetAbsVector(10, 12);
        ADD_FAILURE() << "two steps passed as one";
    } catch (const RulesError& e) {
        EXPECT_STREQ(e.what(), "Неправильный вектор перемещения из 10 в 12");
    }
}

// The picture is taken once by reference and must follow each change of state. Half strength adds
// "h" to the sprite name and full strength drops it.
TEST_F(TokenTest, PictureByState) {
    Token& token = TokenOf(pair->Host(), 101);
    const TokenPicture& picture = PictureOf(pair->Host(), 101);
    token.SetVisualState(TokenState::Half);
    EXPECT_EQ(picture.image.sprite, "101h");
    EXPECT_TRUE(picture.active);
    EXPECT_EQ(pair->Host().game.HexOf(token), 47);
    token.SetVisualState(TokenState::Strong);
    EXPECT_EQ(picture.image.sprite, "101");
    // Comes after Strong on purpose: the sprite goes back to "101h" even though the picture is
    // switched off, and the piece leaves the map, which HexOf reports as -1.
    token.SetVisualState(TokenState::Empty);
    EXPECT_EQ(picture.image.sprite, "101h");
    EXPECT_FALSE(picture.active);
    EXPECT_EQ(pair->Host().game.HexOf(token), -1);
}

}  // namespace
}  // namespace talver::testing
