#!/usr/bin/env python3
"""The stand-in model API that the agent tools' screens are recorded against
(tools/model-api-standin) answers each tool's wire form as the tool reads it:
a streamed turn whose pieces make the answer, the API's own error for a
status, and claude's tool calls, each on a server of its own."""

import json
import pathlib
import subprocess
import sys
import unittest
import urllib.error
import urllib.request

ROOT = pathlib.Path(__file__).resolve().parent.parent
TOOL = ROOT / "tools" / "model-api-standin"
ANSWER = "Hello there, from the stand-in."

# (tool, path, request body)
TURNS = [
    ("claude", "/v1/messages?beta=true",
     {"model": "m", "stream": True, "max_tokens": 1000, "messages": [{"role": "user", "content": "hi"}]}),
    ("codex", "/v1/responses", {"model": "m", "stream": True, "input": []}),
    ("gemini", "/v1beta/models/gemini-pro:streamGenerateContent?alt=sse",
     {"contents": [{"role": "user", "parts": [{"text": "hi"}]}]}),
]


class Standin:
    def __init__(self, *options):
        self.process = subprocess.Popen([sys.executable, str(TOOL), "--port", "0", *options],
                                        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.url = self.process.stdout.readline().strip().removeprefix("listening on ")

    def post(self, path, body):
        """The status and the body's events (a stream) or object."""
        request = urllib.request.Request(self.url + path, json.dumps(body).encode(),
                                         {"Content-Type": "application/json"})
        try:
            with urllib.request.urlopen(request, timeout=60) as reply:
                status, text, kind = reply.status, reply.read().decode(), reply.headers["Content-Type"]
        except urllib.error.HTTPError as error:
            status, text, kind = error.code, error.read().decode(), error.headers["Content-Type"]
        if kind == "text/event-stream":
            return status, [json.loads(line[6:]) for line in text.splitlines() if line.startswith("data: ")]
        return status, json.loads(text)

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.process.kill()
        self.process.wait()
        self.process.stdout.close()


def streamed_text(tool, events):
    """The text a tool reads from a streamed turn, and whether the stream
    ended as that tool expects."""
    if tool == "claude":
        text = "".join(e["delta"].get("text", "") for e in events if e["type"] == "content_block_delta")
        return text, events[-1]["type"] == "message_stop"
    if tool == "codex":
        text = "".join(e["delta"] for e in events if e["type"] == "response.output_text.delta")
        return text, events[-1]["type"] == "response.completed"
    text = "".join(p["text"] for e in events for p in e["candidates"][0]["content"]["parts"])
    return text, events[-1]["candidates"][0].get("finishReason") == "STOP"


class ModelApiStandin(unittest.TestCase):
    def test_each_tool_reads_the_answer_from_its_own_stream(self):
        with Standin("--answer", ANSWER) as standin:
            for tool, path, body in TURNS:
                with self.subTest(tool):
                    status, events = standin.post(path, body)
                    self.assertEqual(status, 200)
                    self.assertGreater(len(events), 3, "streamed in pieces")
                    self.assertEqual(streamed_text(tool, events), (ANSWER, True))

    def test_a_failure_is_the_apis_own_error_for_its_status(self):
        # (status, claude's error type, gemini's status)
        for status, claude_type, google_status in [(500, "api_error", "INTERNAL"),
                                                   (529, "overloaded_error", "UNAVAILABLE"),
                                                   (429, "rate_limit_error", "RESOURCE_EXHAUSTED")]:
            with self.subTest(status), Standin("--fail", str(status)) as standin:
                replies = {tool: standin.post(path, body) for tool, path, body in TURNS}
                self.assertEqual({tool: reply[0] for tool, reply in replies.items()},
                                 {"claude": status, "codex": status, "gemini": status})
                self.assertEqual(replies["claude"][1]["error"]["type"], claude_type)
                self.assertIn("message", replies["codex"][1]["error"])
                self.assertEqual(replies["gemini"][1]["error"]["status"], google_status)

    def test_claude_is_asked_to_run_the_command_then_answered_after_its_result(self):
        tool, path, body = TURNS[0]
        with Standin("--run-command", "touch notes.txt", "--answer", ANSWER) as standin:
            _, events = standin.post(path, body)
            starts = [e["content_block"] for e in events if e["type"] == "content_block_start"]
            call = "".join(e["delta"].get("partial_json", "") for e in events if e["type"] == "content_block_delta")
            self.assertEqual([block["name"] for block in starts], ["Bash"])
            self.assertEqual(json.loads(call)["command"], "touch notes.txt")
            self.assertEqual([e for e in events if e["type"] == "message_delta"][0]["delta"]["stop_reason"],
                             "tool_use")

            result = {"role": "user", "content": [{"type": "tool_result", "tool_use_id": starts[0]["id"],
                                                   "content": ""}]}
            _, events = standin.post(path, dict(body, messages=body["messages"] + [result]))
            self.assertEqual(streamed_text(tool, events), (ANSWER, True))

    def test_geminis_side_questions_get_json(self):
        body = {"contents": [], "generationConfig": {"responseMimeType": "application/json"}}
        with Standin("--answer", ANSWER) as standin:
            status, reply = standin.post("/v1beta/models/gemini-flash:generateContent", body)
            self.assertEqual(status, 200)
            answer = json.loads(reply["candidates"][0]["content"]["parts"][0]["text"])
            self.assertEqual(answer["next_speaker"], "user")


if __name__ == "__main__":
    unittest.main()
