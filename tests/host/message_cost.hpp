// What a page's call message costs the host's bridge from its arrival to its answer: the time it
// takes, and the most heap it holds at once beyond what was held when it arrived, counted at every
// allocation of the program that links this file. For the shapes of message a page's arguments
// text can give, each of exactly the size asked for.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace message_cost {

struct Cost {
    double seconds = 0;
    std::size_t peak_bytes = 0;
    std::string answer; // the refusal's text, or "answered" / "dropped"
};

// A bridge with its call key, on a host that allows no command: every call with the key is
// answered with a refusal, once its message has been read as far as the bridge reads it.
class Bridge {
  public:
    Bridge();
    ~Bridge();

    // The head the page's bridge writes before the arguments' text, up to `"args":`.
    std::string head() const;
    // Hands `message` over as the web view does (moved in, not copied) and measures it.
    Cost settle(std::string message);

  private:
    struct Host;
    std::unique_ptr<Host> host_;
};

// {head "<text>"}: arguments that are one string.
std::string one_string_arguments(const std::string& head, std::size_t size);
// {head 0,"0":0,"1":0,...}: one value, then small members after it.
std::string members_after_arguments(const std::string& head, std::size_t size);
// {head 0,"xxx...":0}: one value, then one member whose name is nearly the whole message.
std::string long_name_after_arguments(const std::string& head, std::size_t size);

} // namespace message_cost
