// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the shell was doing when an error ended a handler: the second line of the error box names
// the file and one of these (runtime::inStep). No step names a secret.

namespace varnel::steps {

inline constexpr const char* kReadKey = "чтение ключа администратора";
inline constexpr const char* kWriteKey = "запись нового ключа администратора";
inline constexpr const char* kUnsealJournal = "расшифровка журнала регистрации";
inline constexpr const char* kUnsealQuest = "расшифровка файла вопросов";
inline constexpr const char* kUnsealWarn = "расшифровка журнала предупреждений";
inline constexpr const char* kSealJournal = "шифрование журнала регистрации";
inline constexpr const char* kSealQuest = "шифрование файла вопросов";
inline constexpr const char* kSealWarn = "шифрование журнала предупреждений";
inline constexpr const char* kOpenWarn = "открытие журнала предупреждений";
inline constexpr const char* kWriteWarn = "запись в журнал предупреждений";
inline constexpr const char* kReadWarn = "чтение журнала предупреждений";
inline constexpr const char* kCloseWarn = "закрытие журнала предупреждений";
inline constexpr const char* kRebuildJournal = "восстановление журнала регистрации";
inline constexpr const char* kLoadJournal = "загрузка журнала регистрации";
inline constexpr const char* kSaveJournal = "сохранение журнала регистрации";
inline constexpr const char* kSyncFile = "запись на диск";
inline constexpr const char* kCheckSignature = "проверка подписи журнала регистрации";
inline constexpr const char* kKeyExpiry = "чтение срока действия ключа администратора";
inline constexpr const char* kReadQuestion = "чтение контрольного вопроса";
inline constexpr const char* kDrawQuestions = "выбор контрольных вопросов";

// The handlers' own steps: the journal is the file each of them works on.
inline constexpr const char* kLogin = "вход в систему";
inline constexpr const char* kAnswer = "проверка ответа на аутентификационный вопрос";
inline constexpr const char* kNextQuestion = "периодический аутентификационный вопрос";
inline constexpr const char* kViewSlot = "просмотр данных пользователя";
inline constexpr const char* kRegister = "регистрация пользователя";
inline constexpr const char* kSaveAnswers = "сохранение ответов на контрольные вопросы";

} // namespace varnel::steps
