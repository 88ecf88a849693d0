#include "platform/odbc.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<SQLSMALLINT> freed;

SQLRETURN recording_free(SQLSMALLINT type, SQLHANDLE handle) {
  freed.push_back(type);
  return platform::odbc::driver_manager().free_handle(type, handle);
}

TEST(OdbcApi, DefaultIsTheDriverManager) {
  EXPECT_EQ(&platform::odbc::api(), &platform::odbc::driver_manager());
  EXPECT_EQ(platform::odbc::api().fetch, &::SQLFetch);
}

TEST(OdbcApi, ScopedTableIsUsedAndRestored) {
  platform::odbc::OdbcApi table = platform::odbc::driver_manager();
  table.free_handle = &recording_free;
  freed.clear();
  {
    const platform::odbc::ScopedApi scope(table);
    EXPECT_EQ(&platform::odbc::api(), &table);
    platform::odbc::EnvHandle env;
    ASSERT_EQ(platform::odbc::api().alloc_handle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, env.out()), SQL_SUCCESS);
    platform::odbc::EnvHandle moved(std::move(env));
    EXPECT_FALSE(env);
    EXPECT_TRUE(moved);
  }
  // The handle still held at the end of its scope was freed, once.
  EXPECT_EQ(freed, std::vector<SQLSMALLINT>{SQL_HANDLE_ENV});
  EXPECT_EQ(&platform::odbc::api(), &platform::odbc::driver_manager());
}

TEST(OdbcApi, ForgottenHandleIsNotFreed) {
  platform::odbc::OdbcApi table = platform::odbc::driver_manager();
  table.free_handle = &recording_free;
  freed.clear();
  const platform::odbc::ScopedApi scope(table);
  SQLHANDLE raw = nullptr;
  {
    platform::odbc::EnvHandle env;
    ASSERT_EQ(platform::odbc::api().alloc_handle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, env.out()), SQL_SUCCESS);
    raw = env.get();
    env.forget();
  }
  EXPECT_TRUE(freed.empty());
  EXPECT_EQ(::SQLFreeHandle(SQL_HANDLE_ENV, raw), SQL_SUCCESS);
}

}  // namespace
