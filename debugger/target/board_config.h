#pragma once
// The board list "BoardConfig.ide" of the program folder: each board's ID, name, description,
// the assembler constants a program for it needs and the I/O registers set after connecting;
// and the include file "BoardConfig.inc" written for one board.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class BoardConfig {
public:
    struct BoardDefine {
        std::string name;
        std::string value;
    };
    struct BoardIO {
        uint32_t address = 0;
        uint32_t value = 0;
    };
    struct Board {
        std::string name;
        std::string description;
        uint32_t boardId = 0;
        bool separator = false;
        std::vector<BoardDefine> defines;
        std::vector<BoardIO> io;
    };

    BoardConfig() = default;
    // Reads the program folder's file (or the given one) and appends its boards.
    void Load();
    void Load(const std::string& path);
    const Board* FindBoard(uint32_t boardId) const;
    void WriteInclude(const Board* board, const std::string& path) const;
    void ReportError(const std::string& text);

    const std::vector<std::unique_ptr<Board>>& Boards() const { return boards_; }
    int LineNumber() const { return lineNumber_; }

private:
    std::vector<std::unique_ptr<Board>> boards_;
    bool errorShown_ = false;
    std::string line_;
    int lineNumber_ = 0;
};
