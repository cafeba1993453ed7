// The native part of the Python module: an environment over the session of
// the frontend (frontend/session.h), which runs the machine through the run
// loop as the headless program does. This file only binds: it turns actions
// into the held stick, frames into steps, and the machine's picture, RAM and
// the deck's view of the game into observations, rewards and infos.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <random>
#include <stdexcept>
#include <string_view>
#include <string>
#include <vector>

#include "base/descriptors.h"
#include "frontend/session.h"
#include "tape/deck.h"

namespace py = pybind11;

namespace {

// Presents one process-wide game session to Python as an episode environment. A reset powers the
// machine on and starts a game. Each step then holds a stick direction for some frames and returns
// an observation, the score gained, two end flags and an info dict. A clone joins the machine's
// state to the environment's own counters and random generator, so a restored copy carries on in
// the same way. Stepping needs an earlier reset or restore, and pictures are drawn only for frames
// that will be looked at.
constexpr int SCREEN_H = 288, SCREEN_W = 224;
// The RAM observation: work RAM 0x4c00-0x4fff (with the sprite codes at its
// end), then video and colour RAM 0x4000-0x47ff.
constexpr int RAM_WORK = 0x4c00, RAM_WORK_SIZE = 0x400;
constexpr int RAM_VIDEO = 0x4000, RAM_VIDEO_SIZE = 0x800;
// 0x400 + 0x800 = 3072 bytes: address 0x4c00 lands at offset 0 of the observation and 0x4000 at
// offset 1024.
constexpr int RAM_SIZE = RAM_WORK_SIZE + RAM_VIDEO_SIZE;
constexpr int ACTIONS = 5;
// The position here is the action number that step hands unchanged to session_hold_stick, so this
// order cannot be altered alone.
const char* const action_names[ACTIONS] = {"NOOP", "UP", "LEFT", "RIGHT", "DOWN"};

// A clone: this header, then the machine's save state.
constexpr char CLONE_MAGIC[8] = {'M', 'Z', 'E', 'N', 'V', 'S', 'T', '1'};
// Copied byte for byte into and out of a clone, so the field order and sizes are the format. A
// changed field makes older clones unreadable and needs a new magic.
struct CloneHeader {
    char magic[8];
    uint64_t rng;
    int64_t frame;
    int64_t steps;
    int32_t score;
    int32_t previous_action;
    int32_t done;  // bit 0 terminated, bit 1 truncated
};

enum ObsType { OBS_RGB, OBS_INDICES, OBS_RAM };

// GS_DIE and GS_WIN count as play, so a lost life or a cleared level does not end the episode. Any
// other phase makes step report termination.
bool in_play(int phase) {
    return phase == GS_READY || phase == GS_PLAY || phase == GS_DIE || phase == GS_WIN;
}

class Env {
public:
    // The arguments are checked before the session is opened: a constructor that throws does not
    // run the destructor, so nothing would close it.
    Env(const std::string& game, const std::string& rom_dir, long frameskip, double repeat_action_probability,
        const std::string& obs_type, std::optional<long> max_episode_steps, std::optional<uint64_t> seed)
        : frameskip_(frameskip),
          repeat_p_(repeat_action_probability),
          max_steps_(max_episode_steps),
          first_seed_(seed) {
        if (frameskip < 1 || frameskip > 10000)
            throw py::value_error("frameskip must be a whole number of frames from 1 to 10000, not " +
                                  std::to_string(frameskip));
        // Written as a negation so that NaN, which fails both comparisons, is refused too.
        if (!(repeat_action_probability >= 0.0 && repeat_action_probability <= 1.0))
            throw py::value_error("repeat_action_probability must be from 0 to 1");
        if (obs_type == "rgb")
            obs_ = OBS_RGB;
        else if (obs_type == "indices")
            obs_ = OBS_INDICES;
        else if (obs_type == "ram")
            obs_ = OBS_RAM;
        else
            throw py::value_error("obs_type must be \"rgb\", \"indices\" or \"ram\", not \"" + obs_type +
                                  "\"");
        if (max_steps_ && *max_steps_ < 1)
            throw py::value_error("max_episode_steps must be at least 1 or None");
        std::string why;
        if (session_is_open())
            throw std::runtime_error(
                "a mazerec.Env is open in this process already: the machine is process-wide, so one Env "
                "lives in a process at a time (close the other, or use mazerec.VectorEnv for several)");
        if (!session_open(game, rom_dir, why)) {
            // The kind of failure is known only by how the text starts: this prefix becomes
            // FileNotFoundError, anything else ValueError. Rewording the session's message would
            // change the exception Python sees.
            if (why.rfind("no ROM folder", 0) == 0) throw PyFileNotFound(why);
            throw py::value_error(why);
        }
        open_ = true;
        session_set_pictures(false);
        build_palette();
    }
    ~Env() { close(); }

    // Called from Python and again by the destructor; open_ makes the second call do nothing.
    void close() {
        if (!open_) return;
        session_close();
        open_ = false;
    }

    py::tuple reset(std::optional<uint64_t> seed, py::object options) {
        check_open();
        // Options are checked before any member changes, so a bad option leaves the current
        // episode as it was.
        const bool until_ready = reset_until_ready(options);
        // The constructor's seed serves the first reset only. Later resets without a seed let rng_
        // run on from where it stands. A restore also sets reset_once_, so the constructor's seed
        // is not taken up after one.
        if (!seed && !reset_once_) seed = first_seed_;
        if (seed) {
            rng_ = *seed ^ 0x6a09e667f3bcc909ull;
        } else if (!reset_once_) {
            std::random_device rd;
            rng_ = (static_cast<uint64_t>(rd()) << 32) ^ rd();
        }
        reset_once_ = true;
        terminated_ = true;  // until the game is in play: no step from a failed start
        // The flag tells a seed of 0 apart from no seed at all.
        session_power_on(seed.has_value(), seed.value_or(0));
        std::string why;
        if (!session_start_game(why, until_ready)) throw std::runtime_error(why);
        steps_ = 0;
        previous_action_ = 0;
        terminated_ = truncated_ = false;
        const SessionView v = session_view();
        // The score at the start is the baseline, so the first step's reward counts only points
        // made after the reset.
        score_ = v.score;
        // Pictures are off while the game starts, so the screen must be painted before observe
        // reads it.
        if (obs_ != OBS_RAM) session_paint();
        return py::make_tuple(observe(), info(v));
    }

    // reset's options: {"until": "play"} (the default: the first "READY!"
    // is over) or {"until": "ready"} (it has just come up, so the first
    // steps hold the stick through it).
    static bool reset_until_ready(py::object options) {
        if (options.is_none()) return false;
        if (!py::isinstance<py::dict>(options))
            throw py::type_error("reset's options must be a dict or None");
        bool ready = false;
        for (auto item : py::reinterpret_borrow<py::dict>(options)) {
            const std::string key = py::str(item.first);
            if (key != "until")
                throw py::value_error("reset knows the option \"until\" only, not \"" + key + "\"");
            // A value that is not a str is replaced by one that fails the check below, so it gets
            // the same error, with its repr.
            const std::string until =
                py::isinstance<py::str>(item.second) ? item.second.cast<std::string>() : std::string();
            if (until != "play" && until != "ready")
                throw py::value_error("reset's option \"until\" is \"play\" or \"ready\", not " +
                                      std::string(py::repr(item.second)));
            ready = until == "ready";
        }
        return ready;
    }

    py::tuple step(py::handle action_object) {
        check_open();
        // Checked before anything runs, so a wrong action costs no frame and leaves the episode
        // intact.
        const int action = checked_action(action_object);
        if (!reset_once_) throw std::runtime_error("call reset() before step()");
        if (terminated_ || truncated_)
            throw std::runtime_error(std::string("the episode is over (") +
                                     (terminated_ ? "game over" : "truncated") +
                                     "): call reset() before step()");
        const bool picture = obs_ != OBS_RAM;
        SessionView v{};
        for (long f = 0; f < frameskip_; ++f) {
            int a = action;
            // The repeat is drawn anew for each frame. With probability 0.25, LEFT (2) held and UP
            // (1) asked for, draws of 0.1 then 0.6 hold 2, then 1. At probability 0 no number is
            // drawn and rng_ stays put.
            if (repeat_p_ > 0.0 && uniform() < repeat_p_) a = previous_action_;
            // Keeps what was really held, not what was asked for, so a repeat can carry over into
            // later frames and the next step.
            previous_action_ = a;
            session_hold_stick(a);
            // Set before the frame runs: with a frameskip of 4, only f == 3 is drawn.
            session_set_pictures(picture && f == frameskip_ - 1);
            if (!session_frames(1)) throw std::runtime_error("the machine's run has ended");
            v = session_view();
            if (!in_play(v.phase)) {
                terminated_ = true;
                // The step ends at the game's end; its picture is that frame's.
                if (picture && f != frameskip_ - 1) session_paint();
                break;
            }
        }
        session_set_pictures(false);
        ++steps_;
        // The end of the game wins over the step limit, so the two flags are not both set by one
        // step.
        if (!terminated_ && max_steps_ && steps_ >= *max_steps_) truncated_ = true;
        // Measured over the whole step, however many frames it ran: from 120 to 150 gives 30.
        const double reward = static_cast<double>(v.score - score_);
        score_ = v.score;
        return py::make_tuple(observe(), reward, terminated_, truncated_, info(v));
    }

    py::array_t<uint8_t> render() {
        check_open();
        // For the other observation types, reset, step and restore_state have already drawn the
        // current frame.
        if (obs_ == OBS_RAM) session_paint();
        return rgb();
    }

    py::array_t<uint8_t> ram() {
        check_open();
        py::array_t<uint8_t> out(RAM_SIZE);
        const uint8_t* mem = session_memory();
        uint8_t* o = out.mutable_data();
        std::memcpy(o, mem + RAM_WORK, RAM_WORK_SIZE);
        std::memcpy(o + RAM_WORK_SIZE, mem + RAM_VIDEO, RAM_VIDEO_SIZE);
        return out;
    }

    // Also allowed once the episode is over: the end flags travel along, and a restored copy
    // refuses to step just as this one does.
    py::bytes clone_state() {
        check_open();
        if (!reset_once_) throw std::runtime_error("call reset() before clone_state()");
        CloneHeader h{};
        std::memcpy(h.magic, CLONE_MAGIC, sizeof h.magic);
        h.rng = rng_;
        h.frame = session_frame();
        h.steps = steps_;
        h.score = score_;
        h.previous_action = previous_action_;
        h.done = (terminated_ ? 1 : 0) | (truncated_ ? 2 : 0);
        std::string why;
        // state_ is a member so that its storage can be reused from one clone to the next.
        if (!session_capture(state_, why)) throw std::runtime_error("cannot take the state: " + why);
        std::string out(sizeof h + state_.size(), '\0');
        std::memcpy(out.data(), &h, sizeof h);
        std::memcpy(out.data() + sizeof h, state_.data(), state_.size());
        return py::bytes(out);
    }

    void restore_state(const py::bytes& data) {
        check_open();
        const std::string_view bytes = data;
        CloneHeader h{};
        // The size is tested first, so neither the comparison nor the copy of the header reads
        // past the end of the bytes.
        if (bytes.size() < sizeof h || std::memcmp(bytes.data(), CLONE_MAGIC, sizeof h.magic) != 0)
            throw py::value_error("not a state made by mazerec.Env.clone_state()");
        std::memcpy(&h, bytes.data(), sizeof h);
        std::string why;
        // The members are set only after the session accepts the state, so a refusal leaves the
        // counters and rng_ as they were.
        if (!session_restore(reinterpret_cast<const uint8_t*>(bytes.data()) + sizeof h,
                             bytes.size() - sizeof h, static_cast<long>(h.frame), why))
            throw py::value_error("the state was refused: " + why);
        rng_ = h.rng;
        steps_ = static_cast<long>(h.steps);
        score_ = h.score;
        previous_action_ = h.previous_action;
        terminated_ = (h.done & 1) != 0;
        truncated_ = (h.done & 2) != 0;
        // A restore counts as a reset, so step may follow at once on a new Env.
        reset_once_ = true;
        // No frame is run here, so the picture has to be painted from the restored machine.
        if (obs_ != OBS_RAM) session_paint();
    }

    py::dict info() {
        check_open();
        return info(session_view());
    }
    long frameskip() const { return frameskip_; }
    double repeat_action_probability() const { return repeat_p_; }
    std::string obs_type() const { return obs_ == OBS_RGB ? "rgb" : obs_ == OBS_INDICES ? "indices" : "ram"; }
    std::optional<long> max_episode_steps() const { return max_steps_; }
    bool closed() const { return !open_; }

private:
    // A FileNotFoundError with a message.
    struct PyFileNotFound : py::builtin_exception {
        using py::builtin_exception::builtin_exception;
        // pybind11 calls this when the exception leaves a bound method, to raise the matching
        // Python error.
        void set_error() const override { PyErr_SetString(PyExc_FileNotFoundError, what()); }
    };

    void check_open() const {
        if (!open_) throw std::runtime_error("the environment is closed");
    }

    static int checked_action(py::handle a) {
        // Anything with __index__ is accepted, such as NumPy integers, while floats are not.
        // Python's bool is a kind of int and would pass, so it is turned away first.
        if (PyBool_Check(a.ptr()) || !PyIndex_Check(a.ptr()))
            throw py::type_error("an action is a whole number 0-4 (none, up, left, right, down), not " +
                                 std::string(py::str(py::type::of(a).attr("__name__"))));
        // PyNumber_Index returns a new reference, or null with a Python error set; stealing it
        // hands over the release.
        const py::object index = py::reinterpret_steal<py::object>(PyNumber_Index(a.ptr()));
        if (!index) throw py::error_already_set();
        const long long v = PyLong_AsLongLong(index.ptr());
        // -1 is both a possible value and the error mark, for instance on overflow; a real -1 goes
        // on to the range check.
        if (v == -1 && PyErr_Occurred()) throw py::error_already_set();
        if (v < 0 || v >= ACTIONS)
            throw py::value_error("an action is 0-4 (none, up, left, right, down), not " + std::to_string(v));
        return static_cast<int>(v);
    }

    // splitmix64, as uniform numbers in [0, 1).
    double uniform() {
        // The state moves by a fixed amount per draw, so these 64 bits are all a clone needs to
        // repeat the sequence.
        uint64_t z = (rng_ += 0x9e3779b97f4a7c15ull);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        z ^= z >> 31;
        // The top 53 bits times 2^-53. The largest result is just under 1, so a repeat probability
        // of 1 holds for every draw.
        return static_cast<double>(z >> 11) * (1.0 / 9007199254740992.0);
    }

    // Runs once, when the Env is built, so the colours are taken as fixed from then on. Copying by
    // memcpy keeps the bytes in order whatever the byte order of the processor.
    void build_palette() {
        for (int pen = 0; pen < 256; ++pen) {
            uint8_t c[4] = {0, 0, 0, 0};
            session_pen_rgb(pen, c);
            std::memcpy(&palette4_[pen], c, 4);
        }
    }

    py::array_t<uint8_t> rgb() {
        py::array_t<uint8_t> out({SCREEN_H, SCREEN_W, 3});
        uint8_t* o = out.mutable_data();
        const Bitmap* s = session_screen();
        // Without a screen of at least the full size, the picture is black instead of reading
        // outside the rows.
        if (!s || s->height < SCREEN_H || s->width < SCREEN_W) {
            std::memset(o, 0, static_cast<size_t>(SCREEN_H) * SCREEN_W * 3);
            return out;
        }
        // Four bytes a pixel from the table, each store overlapping the next
        // pixel's; the last pixel of the picture gets its three alone.
        for (int y = 0; y < SCREEN_H; ++y) {
            const uint8_t* row = s->rows[y];
            // The last pixel starts at byte 193533 of 193536, so a four-byte store there would run
            // one byte past the array.
            const int n = y == SCREEN_H - 1 ? SCREEN_W - 1 : SCREEN_W;
            for (int x = 0; x < n; ++x, o += 3) std::memcpy(o, &palette4_[row[x]], 4);
        }
        std::memcpy(o, &palette4_[s->rows[SCREEN_H - 1][SCREEN_W - 1]], 3);
        return out;
    }

    py::array_t<uint8_t> indices() {
        py::array_t<uint8_t> out({SCREEN_H, SCREEN_W});
        uint8_t* o = out.mutable_data();
        const Bitmap* s = session_screen();
        for (int y = 0; y < SCREEN_H; ++y, o += SCREEN_W) {
            // Decided row by row, unlike rgb: a screen that is too short still gives the rows it
            // has, and one that is too narrow gives zeros throughout.
            if (s && y < s->height && s->width >= SCREEN_W)
                std::memcpy(o, s->rows[y], SCREEN_W);
            else
                std::memset(o, 0, SCREEN_W);
        }
        return out;
    }

    // A new array is made on each call, so an observation kept by Python is not overwritten by
    // later steps.
    py::object observe() {
        switch (obs_) {
        case OBS_RGB: return rgb();
        case OBS_INDICES: return indices();
        default: return ram();
        }
    }

    // Takes the view its caller already has, so in step the values describe the same moment as the
    // reward. episode_step counts steps, not frames.
    py::dict info(const SessionView& v) {
        py::dict d;
        d["lives"] = v.lives;
        d["level"] = v.level;
        d["score"] = v.score;
        d["phase"] = tape_state_name(v.phase);
        d["frame"] = session_frame();
        d["episode_step"] = steps_;
        return d;
    }

    long frameskip_;
    double repeat_p_;
    std::optional<long> max_steps_;
    std::optional<uint64_t> first_seed_;
    // Decides both what observe returns and whether step, reset and restore_state draw at all.
    ObsType obs_ = OBS_RGB;
    bool open_ = false;
    bool reset_once_ = false;
    // Either flag makes step refuse until a reset or a restore sets them anew.
    bool terminated_ = false, truncated_ = false;
    long steps_ = 0;
    int score_ = 0;
    int previous_action_ = 0;
    uint64_t rng_ = 0;
    uint32_t palette4_[256] = {};  // the colour of each pen: r, g, b, 0 in memory order
    std::vector<uint8_t> state_;
};

}  // namespace

// The sizes and names are exported from the constants above, so Python code need not repeat them.
PYBIND11_MODULE(_core, m) {
    m.doc() = "The native part of mazerec: the Pac-Man board as an environment.";
    m.attr("SCREEN_SHAPE") = py::make_tuple(SCREEN_H, SCREEN_W, 3);
    m.attr("RAM_SIZE") = RAM_SIZE;
    m.attr("ACTIONS") = ACTIONS;
    m.attr("HAVE_STATES") = session_has_states();
    m.attr("COIN_FRAME") = SESSION_COIN_FRAME;
    m.attr("START_FRAME") = SESSION_START_FRAME;
    m.attr("PRESS_FRAMES") = SESSION_PRESS_FRAMES;
    py::list names;
    for (const char* n : action_names) names.append(n);
    m.attr("ACTION_NAMES") = names;

    // dynamic_attr lets Python code attach attributes of its own to an Env. The constructor's
    // arguments have no defaults here, so the caller must give all of them.
    py::class_<Env>(m, "Env", py::dynamic_attr())
        .def(py::init<const std::string&, const std::string&, long, double, const std::string&,
                      std::optional<long>, std::optional<uint64_t>>(),
             py::arg("game"), py::arg("rom_dir"), py::arg("frameskip"), py::arg("repeat_action_probability"),
             py::arg("obs_type"), py::arg("max_episode_steps"), py::arg("seed"))
        .def("reset", &Env::reset, py::arg("seed") = py::none(), py::arg("options") = py::none())
        .def("step", &Env::step, py::arg("action"))
        .def("render", &Env::render)
        .def("ram", &Env::ram)
        .def("clone_state", &Env::clone_state)
        .def("restore_state", &Env::restore_state, py::arg("state"))
        .def("close", &Env::close)
        .def("current_info", py::overload_cast<>(&Env::info))
        .def_property_readonly("frameskip", &Env::frameskip)
        .def_property_readonly("repeat_action_probability", &Env::repeat_action_probability)
        .def_property_readonly("obs_type", &Env::obs_type)
        .def_property_readonly("max_episode_steps", &Env::max_episode_steps)
        .def_property_readonly("closed", &Env::closed);
}
