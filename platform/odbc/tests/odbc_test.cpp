#include "platform/odbc.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

std::vector<SQLSMALLINT> freed;
std::vector<SQLSMALLINT> released;

SQLRETURN recording_free(SQLSMALLINT type, SQLHANDLE handle) {
  freed.push_back(type);
  return platform::odbc::driver_manager().free_handle(type, handle);
}

// The owner's release: what a handle hands over at the end of its scope.
void recording_release(SQLSMALLINT type, SQLHANDLE handle) noexcept {
  released.push_back(type);
  platform::odbc::api().free_handle(type, handle);
}

using EnvHandle = platform::odbc::Handle<SQL_HANDLE_ENV, &recording_release>;
using DbcHandle = platform::odbc::Handle<SQL_HANDLE_DBC, &recording_release>;

TEST(OdbcApi, DefaultIsTheDriverManager) {
  EXPECT_EQ(&platform::odbc::api(), &platform::odbc::driver_manager());
  EXPECT_EQ(platform::odbc::api().fetch, &::SQLFetch);
}

TEST(OdbcApi, ScopedTableIsUsedAndRestored) {
  platform::odbc::OdbcApi table = platform::odbc::driver_manager();
  table.free_handle = &recording_free;
  freed.clear();
  released.clear();
  {
    const platform::odbc::ScopedApi scope(table);
    EXPECT_EQ(&platform::odbc::api(), &table);
    EnvHandle env;
    ASSERT_EQ(env.allocate(SQL_NULL_HANDLE), SQL_SUCCESS);
    EnvHandle moved(std::move(env));
    EXPECT_FALSE(env);
    EXPECT_TRUE(moved);
  }
  // The handle still held at the end of its scope went to its owner's
  // release, once; the moved-from one went nowhere.
  EXPECT_EQ(released, std::vector<SQLSMALLINT>{SQL_HANDLE_ENV});
  EXPECT_EQ(freed, std::vector<SQLSMALLINT>{SQL_HANDLE_ENV});
  EXPECT_EQ(&platform::odbc::api(), &platform::odbc::driver_manager());
}

TEST(OdbcApi, HandlesAreReleasedInReverseOrderOfDeclaration) {
  released.clear();
  {
    EnvHandle env;
    ASSERT_EQ(env.allocate(SQL_NULL_HANDLE), SQL_SUCCESS);
    ASSERT_EQ(
        platform::odbc::api().set_env_attr(env.get(), SQL_ATTR_ODBC_VERSION,
                                           reinterpret_cast<SQLPOINTER>(static_cast<std::intptr_t>(SQL_OV_ODBC3)), 0),
        SQL_SUCCESS);
    DbcHandle dbc;
    ASSERT_EQ(dbc.allocate(env.get()), SQL_SUCCESS);
  }
  EXPECT_EQ(released, (std::vector<SQLSMALLINT>{SQL_HANDLE_DBC, SQL_HANDLE_ENV}));
}

// A failed SQLAllocHandle may leave anything in its output: nothing of it is
// held, so nothing is released.
SQLRETURN failing_alloc(SQLSMALLINT, SQLHANDLE, SQLHANDLE* output) {
  *output = reinterpret_cast<SQLHANDLE>(static_cast<std::intptr_t>(0x1234));
  return SQL_ERROR;
}

TEST(OdbcApi, FailedAllocationHoldsNothing) {
  platform::odbc::OdbcApi table = platform::odbc::driver_manager();
  table.alloc_handle = &failing_alloc;
  released.clear();
  {
    const platform::odbc::ScopedApi scope(table);
    EnvHandle env;
    EXPECT_EQ(env.allocate(SQL_NULL_HANDLE), SQL_ERROR);
    EXPECT_FALSE(env);
  }
  EXPECT_TRUE(released.empty());
}

}  // namespace
