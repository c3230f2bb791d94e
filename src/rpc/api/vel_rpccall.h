// The call sequence every wrapper of the server's interface libraries runs: a parameter block for
// an outgoing call (mode 0), its parameters written in the client's form, the client's Call, the
// response read back into the block, the result taken from Return. The block is a local object,
// so it is freed on every path, and a nested Return it still holds is freed with it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "rpc/client/vel_rpcclient.h"
#include "rpc/values/vel_rpcitem.h"

// Writes the block, calls the remote method and reads the response into the block.
void VelRpcCall(TVelRpcClient& client, const std::string& method, TVelRpcParameters& params);

// Points a parameter of an outgoing block at the caller's record, which stays the caller's. An
// outgoing block only writes its parameters and reads nothing but Return, so the record is left
// as it is.
template <typename T>
void VelBorrowParameter(TVelNested<T>& parameter, const T& record) {
  parameter.reset(const_cast<T*>(&record));
}

// A call that sends one record and returns an Integer (the "New" calls).
template <typename TParams, typename TRecord>
int32_t VelRpcCallWithRecord(TVelRpcClient& client, const std::string& method,
                             TVelNested<TRecord> TParams::*parameter, const TRecord& record) {
  TParams params(0);
  VelBorrowParameter(params.*parameter, record);
  VelRpcCall(client, method, params);
  return params.Return;
}

// A call that sends one record and expects no result (the "Put" calls).
template <typename TParams, typename TRecord>
void VelRpcCallWithRecordNoResult(TVelRpcClient& client, const std::string& method,
                                  TVelNested<TRecord> TParams::*parameter, const TRecord& record) {
  TParams params(0);
  VelBorrowParameter(params.*parameter, record);
  VelRpcCall(client, method, params);
}

// A call that sends an ID and expects no result (Lock, Unlock).
template <typename TParams>
void VelRpcCallWithId(TVelRpcClient& client, const std::string& method, int32_t id) {
  TParams params(0);
  params.ID = id;
  VelRpcCall(client, method, params);
}

// A call whose Return is a record; the record is handed to the caller only when the whole call
// succeeded, otherwise it is freed with the block.
template <typename TParams>
auto VelRpcCallForRecord(TVelRpcClient& client, const std::string& method, TParams& params) {
  VelRpcCall(client, method, params);
  return params.Return.release();
}

// Changes an existing node the only way the server allows: Lock, Get, change, Put, Unlock. Once
// the lock is taken the node is unlocked on every path; when an earlier step failed, that first
// error reaches the caller even if the unlock fails as well.
template <typename TWrapper, typename TChange>
void VelRpcChangeLocked(TWrapper& wrapper, int32_t id, TChange&& change) {
  wrapper.Lock(id);
  try {
    const auto record = wrapper.Get(id);
    change(*record);
    wrapper.Put(*record);
  } catch (...) {
    try {
      wrapper.Unlock(id);
    } catch (...) {
      // The first error is the one that matters.
    }
    throw;
  }
  wrapper.Unlock(id);
}
