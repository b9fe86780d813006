#pragma once

#include <exception>
#include <string>

// Base of every failure the program reports to the user. The message is a byte string in the
// code page of the text it talks about (paths included), shown as it stands.
class Exception : public std::exception
{
public:
    explicit Exception(std::string message) : m_message(std::move(message)) { }

    const std::string &Message() const noexcept { return m_message; }
    const char *what() const noexcept override { return m_message.c_str(); }

private:
    std::string m_message;
};
