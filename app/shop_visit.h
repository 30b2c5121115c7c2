// A visit to a shop: what lies between the script that opens a store and the
// screen that runs it. Stores of types 1-3 open the shop screen with the
// store's goods and the keeper's greeting, type 4 the magic shop, and type 5
// (a paid service such as an inn) only lets the keeper talk: that visit lasts
// until a script ends it. The others end when their screen goes.
//
// The store is held by its Sequence and looked up again when used, so a
// reload of the store table never leaves the visit on a freed record.
#pragma once
#include <cstdint>

#include "engine/input/input.h"

struct StoreRecord;

enum : int32_t {
  STORE_MAGIC_SHOP = 4,
  STORE_SERVICE = 5,
};

class CShopVisit {
 public:
  CShopVisit() = default;
  virtual ~CShopVisit() = default;
  CShopVisit(const CShopVisit&) = delete;
  CShopVisit& operator=(const CShopVisit&) = delete;

  // Nothing for null. A new store replaces a running visit without ending it.
  void Start(const StoreRecord* record);
  // Called every update of the map game: ends a shop visit once its screen
  // has gone. Always 1.
  int32_t Update(const InputState* input);
  void End();
  bool IsActive() const { return m_store != 0; }
  // What the service of a type-5 store costs: the Sequence part of its 17th
  // goods entry; 0 for every other visit.
  int32_t GetFee() const;

  int32_t GetStore() const { return m_store; }
  int32_t GetType() const { return m_type; }
  int32_t GetKeeper() const { return m_keeper; }

 private:
  void OpenShopScreen(const StoreRecord* record);

  int32_t m_store = 0;  // Sequence of the store, 0 when no visit runs
  int32_t m_type = 0;
  int32_t m_keeper = 0;  // the role number of the shopkeeper
};
