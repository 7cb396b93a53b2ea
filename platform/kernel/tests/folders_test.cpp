// Folders, attributes, deletion and the folder search.
#include "kernel_test_support.h"

#include <fstream>
#include <vector>

namespace {

using kernel_test::KernelTest;
using kernel_test::TempFolder;

// Each test starts from four files of five bytes, one of them with a leading dot, and one empty
// folder.
class Folders : public KernelTest {
protected:
    void SetUp() override
    {
        KernelTest::SetUp();
        for (const char* name : {"b.txt", "A.TXT", "c.log", ".hidden"})
            std::ofstream(folder_.Path(name)) << "12345";
        std::filesystem::create_directory(folder_.Path("sub"));
    }

    // The names a search lists, in order; empty with the error when it fails.
    std::vector<std::string> List(const std::string& pattern, DWORD* error = nullptr)
    {
        std::vector<std::string> names;
        WIN32_FIND_DATAW data;
        HANDLE search = FindFirstFileW(folder_.WidePath(pattern).c_str(), &data);
        if (search == INVALID_HANDLE_VALUE) {
            if (error) *error = GetLastError();
            return names;
        }
        // The first record is already filled by FindFirstFileW, so the name is taken before the
        // search moves on. The 16-bit units are narrowed one by one, which is enough because the
        // names here are ASCII.
        do
            names.emplace_back(data.cFileName, data.cFileName + lstrlenW(data.cFileName));
        while (FindNextFileW(search, &data));
        // Checked before FindClose, which could replace the last error.
        EXPECT_EQ(GetLastError(), DWORD(ERROR_NO_MORE_FILES));
        EXPECT_TRUE(FindClose(search));
        return names;
    }

    TempFolder folder_;
};

TEST_F(Folders, SearchListsMatchesInNameOrderWithoutDotEntries)
{
    using Names = std::vector<std::string>;
    EXPECT_EQ(List("*"), (Names{".hidden", "A.TXT", "b.txt", "c.log", "sub"}));
    // "*.*" must also match "sub", which has no dot.
    EXPECT_EQ(List("*.*"), List("*"));
    // Case is ignored in matching, but the names come back as they are stored.
    EXPECT_EQ(List("*.txt"), (Names{"A.TXT", "b.txt"}));
    EXPECT_EQ(List("?.LOG"), (Names{"c.log"}));
    EXPECT_EQ(List("b.txt"), (Names{"b.txt"}));
}

TEST_F(Folders, SearchRecordDescribesTheEntry)
{
    WIN32_FIND_DATAW data;
    HANDLE search = FindFirstFileW(folder_.WidePath("sub").c_str(), &data);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    // Compared for equality, so no other attribute bit may be set beside the folder one.
    EXPECT_EQ(data.dwFileAttributes, FILE_ATTRIBUTE_DIRECTORY);
    // FILETIME counts 100 ns steps from 1601, so a present-day time has a nonzero high half.
    EXPECT_NE(data.ftLastWriteTime.dwHighDateTime, 0u);
    FindClose(search);

    search = FindFirstFileW(folder_.WidePath("c.log").c_str(), &data);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    // FILE_ATTRIBUTE_NORMAL stands for the absence of other attributes and so appears alone.
    EXPECT_EQ(data.dwFileAttributes, FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(data.nFileSizeLow, 5u);
    EXPECT_EQ(data.nFileSizeHigh, 0u);
    EXPECT_FALSE(CloseHandle(search)); // a search is closed with FindClose only
    FindClose(search);
}

TEST_F(Folders, SearchFailuresTellNoMatchFromNoFolder)
{
    DWORD error = 0;
    // The folder exists and only the match is missing; below, the folder itself is missing, which
    // gives another error.
    EXPECT_TRUE(List("*.mp4", &error).empty());
    EXPECT_EQ(error, DWORD(ERROR_FILE_NOT_FOUND));
    EXPECT_TRUE(List("nowhere/*", &error).empty());
    EXPECT_EQ(error, DWORD(ERROR_PATH_NOT_FOUND));
    WIN32_FIND_DATAW data;
    EXPECT_EQ(FindFirstFileW(folder_.WidePath("*").c_str(), nullptr), INVALID_HANDLE_VALUE);
    EXPECT_EQ(FindFirstFileW(nullptr, &data), INVALID_HANDLE_VALUE);
}

TEST_F(Folders, AttributesCreationAndDeletion)
{
    EXPECT_EQ(GetFileAttributesW(folder_.WidePath("sub").c_str()), FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(GetFileAttributesW(folder_.WidePath("b.txt").c_str()), FILE_ATTRIBUTE_NORMAL);
    // The leading dot makes the file hidden, and FILE_ATTRIBUTE_HIDDEN then takes the place of
    // FILE_ATTRIBUTE_NORMAL.
    EXPECT_EQ(GetFileAttributesW(folder_.WidePath(".hidden").c_str()), FILE_ATTRIBUTE_HIDDEN);
    EXPECT_EQ(GetFileAttributesW(folder_.WidePath("gone").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));

    auto made = folder_.WidePath("made");
    EXPECT_TRUE(CreateDirectoryW(made.c_str(), nullptr));
    EXPECT_FALSE(CreateDirectoryW(made.c_str(), nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ALREADY_EXISTS));
    // Only the last folder of a path is created, so a missing parent is an error.
    EXPECT_FALSE(CreateDirectoryW(folder_.WidePath("no/such").c_str(), nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_PATH_NOT_FOUND));
    EXPECT_TRUE(RemoveDirectoryW(made.c_str()));

    EXPECT_TRUE(DeleteFileW(folder_.WidePath("b.txt").c_str()));
    // The second deletion shows that the first really removed the file.
    EXPECT_FALSE(DeleteFileW(folder_.WidePath("b.txt").c_str()));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
    // DeleteFileW refuses a folder, even an empty one; RemoveDirectoryW is the call for that.
    EXPECT_FALSE(DeleteFileW(folder_.WidePath("sub").c_str()));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
}

} // namespace
